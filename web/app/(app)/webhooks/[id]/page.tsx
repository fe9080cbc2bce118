import { WebhookDetailScreen } from "@/features/automation";
import { shellParams } from "@/lib/route-id";

// Exported once under the placeholder; the page reads the id from the address.
export function generateStaticParams() {
  return shellParams("id");
}

export default function Page() {
  return <WebhookDetailScreen />;
}
