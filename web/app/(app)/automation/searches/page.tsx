import { AutomationFrame } from "@/features/automation";
import { SavedSearchesScreen } from "@/features/search";

export default function Page() {
  return (
    <AutomationFrame tab="searches">
      <SavedSearchesScreen />
    </AutomationFrame>
  );
}
