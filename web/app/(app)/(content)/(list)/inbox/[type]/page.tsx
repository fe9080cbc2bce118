import { InboxTypeScreen } from "../../screens";
import { INBOX_TYPES } from "@/lib/inbox-types";
import { SHELL_PLACEHOLDER } from "@/lib/route-id";

// The three source types are exported by name; the placeholder catches every
// other value (the local server falls back to it), which the page replaces by /inbox.
export function generateStaticParams() {
  return [...INBOX_TYPES, SHELL_PLACEHOLDER].map((type) => ({ type }));
}

export default function Page() {
  return <InboxTypeScreen />;
}
