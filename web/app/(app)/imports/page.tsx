import { Screen } from "@/components/frame/page-title";

export default function Page() {
  return <Screen title={null} heading="Imports" />;
}
