import { OrganizationScreen } from "@/features/organization";

export default function Page() {
  return <OrganizationScreen tab="tags" />;
}
