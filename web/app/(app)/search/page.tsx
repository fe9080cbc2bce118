import { SearchScreen } from "@/features/search";

export default function Page() {
  return <SearchScreen />;
}
