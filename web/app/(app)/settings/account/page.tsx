import { Screen } from "@/components/frame/page-title";
import { OpmlSettings } from "@/features/opml";

export default function Page() {
  return (
    <Screen title="Account">
      <OpmlSettings />
    </Screen>
  );
}
