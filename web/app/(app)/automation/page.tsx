import { AutomationIndex } from "@/features/automation";

export default function Page() {
  return <AutomationIndex />;
}
