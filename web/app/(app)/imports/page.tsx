import { ImportHistory } from "@/features/opml";

export default function Page() {
  return <ImportHistory />;
}
