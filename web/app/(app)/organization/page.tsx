import { Forward } from "@/components/screens/list-screens";

export default function Page() {
  return <Forward to="/organization/feeds" />;
}
