import { PreferencesScreen } from "@/features/preferences/components/preferences-screen";

export default function Page() {
  return <PreferencesScreen />;
}
