import { SearchScreen } from "../../screens";

export default function Page() {
  return <SearchScreen />;
}
