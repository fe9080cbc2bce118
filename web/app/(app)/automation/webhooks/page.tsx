import { WebhooksScreen } from "@/features/automation";

export default function Page() {
  return <WebhooksScreen />;
}
