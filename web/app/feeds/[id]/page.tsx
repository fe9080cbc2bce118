import type { Metadata } from "next";
import { FeedView } from "@/components/feed-view";
import { SHELL_PLACEHOLDER } from "@/lib/route-id";

// Exported once; the local server serves this document for every feed id
// and the page reads the id from the address.
export function generateStaticParams() {
  return [{ id: SHELL_PLACEHOLDER }];
}

export const metadata: Metadata = { title: "Articles" };

export default function FeedPage() {
  return <FeedView filter="all" />;
}
