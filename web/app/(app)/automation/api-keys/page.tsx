import { ApiKeysScreen } from "@/features/automation";

export default function Page() {
  return <ApiKeysScreen />;
}
