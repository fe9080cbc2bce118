"use client";

import { SearchListHeader } from "@/features/search";
import { SearchScreen } from "../../screens";

export default function Page() {
  return <SearchScreen header={SearchListHeader} />;
}
