import type { Metadata } from "next";
import { RouteLinks } from "@/components/route-links";

export const metadata: Metadata = { title: "Inbox" };

export default function InboxPage() {
  return (
    <main>
      <h1>Inbox</h1>
      <p>The articles of all your feeds will be listed here.</p>
      <RouteLinks />
    </main>
  );
}
