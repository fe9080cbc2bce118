"use client";

import { useEffect } from "react";
import { useRouter } from "next/navigation";
import { discoverAddressFor } from "@/lib/subscribe-link";

/** A hand-off link: its query becomes the matching discovery address. */
export default function SubscribePage() {
  const router = useRouter();
  useEffect(() => {
    router.replace(discoverAddressFor(window.location.search));
  }, [router]);
  return null;
}
