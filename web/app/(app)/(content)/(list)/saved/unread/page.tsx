import { SavedScreen } from "../../screens";

export default function Page() {
  return <SavedScreen readState="unread" />;
}
