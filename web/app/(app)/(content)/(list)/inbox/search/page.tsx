import { StaticScreen } from "@/components/screens/list-screens";

export default function Page() {
  return <StaticScreen title="Search Results" />;
}
