import { SsoScreen } from "@/features/auth/components/sso-screen";

export default function Page() {
  return <SsoScreen />;
}
