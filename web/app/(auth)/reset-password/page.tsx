import type { Metadata } from "next";
import { ResetPasswordScreen } from "@/features/auth/components/reset-password-screen";

export const metadata: Metadata = { title: "Reset Password" };

export default function Page() {
  return <ResetPasswordScreen />;
}
