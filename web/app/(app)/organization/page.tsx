import { OrganizationIndex } from "@/features/organization";

export default function Page() {
  return <OrganizationIndex />;
}
