import { IntegrationsScreen } from "@/features/automation";

export default function Page() {
  return <IntegrationsScreen />;
}
