import { ManagementTabScreen } from "@/components/screens/list-screens";

export default function Page() {
  return <ManagementTabScreen area="automation" tab="integrations" title="Integrations" />;
}
