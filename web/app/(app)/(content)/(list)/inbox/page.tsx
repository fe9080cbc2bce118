import { InboxScreen } from "../screens";

export default function Page() {
  return <InboxScreen />;
}
