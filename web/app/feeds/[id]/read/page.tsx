import type { Metadata } from "next";
import { FeedView } from "@/components/feed-view";
import { SHELL_PLACEHOLDER } from "@/lib/route-id";

// Exported once; see ../page.tsx.
export function generateStaticParams() {
  return [{ id: SHELL_PLACEHOLDER }];
}

export const metadata: Metadata = { title: "Articles" };

export default function FeedReadPage() {
  return <FeedView filter="read" />;
}
