"use client";

import { DiscoverScreen } from "@/features/discover";

export default function Page() {
  return <DiscoverScreen />;
}
