import { ImportJobScreen } from "@/features/opml";
import { shellParams } from "@/lib/route-id";

// Exported once under the placeholder; the page reads the id from the address.
export function generateStaticParams() {
  return shellParams("jobId");
}

export default function Page() {
  return <ImportJobScreen />;
}
