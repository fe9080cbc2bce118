import { ManagementTabScreen } from "@/components/screens/list-screens";

export default function Page() {
  return <ManagementTabScreen area="organization" tab="folders" title="Folders" />;
}
