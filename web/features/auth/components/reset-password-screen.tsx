"use client";

import { useState } from "react";
import { useRouter } from "next/navigation";
import { AppLink as Link } from "@/components/ui/app-link";
import { toast } from "@/lib/toast";
import { authClient } from "@/lib/auth/client";
import { Button } from "@/components/ui/button";
import { TextField } from "@/components/ui/text-field";
import { CodeInput } from "./code-input";
import { TwoFactorStep } from "./two-factor-step";
import { InvisibleCaptcha, useCaptcha } from "./captcha";
import { resendLabel, useCountdown } from "../lib/countdown";
import { authErrorMessage, settle } from "../lib/errors";

type Step = "email" | "code" | "two-factor";

/** Asks for a reset code, with the captcha token when there is one; resolves with the error text or null. */
async function requestResetCode(email: string, captcha: ReturnType<typeof useCaptcha>): Promise<string | null> {
  const { error } = await settle(() =>
    authClient.emailOtp.requestPasswordReset({ email, fetchOptions: { headers: captcha.headers } }),
  );
  // The token was spent either way; the widget fetches a fresh one for a resend.
  captcha.discard();
  return error ? authErrorMessage(error, "Failed to send reset code") : null;
}

function CodeStep({
  email,
  captcha,
  onTwoFactor,
  onTicket,
}: {
  email: string;
  captcha: ReturnType<typeof useCaptcha>;
  onTwoFactor(): void;
  onTicket(ticket: string | null): void;
}) {
  const router = useRouter();
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const { left, restart } = useCountdown();
  const ready = code.length === 6 && password.trim() !== "" && email !== "";

  async function complete(event: React.FormEvent) {
    event.preventDefault();
    if (busy || !ready) return;
    setBusy(true);
    const { data, error } = await settle(() => authClient.emailOtp.resetPassword({ email, otp: code, password }));
    setBusy(false);
    if (error) {
      toast.error(authErrorMessage(error, "Failed to reset password"));
      return;
    }
    const answer = data as { twoFactorRedirect?: boolean; twoFactorTicket?: string } | null;
    if (answer?.twoFactorRedirect) {
      onTicket(answer.twoFactorTicket ?? null);
      onTwoFactor();
      return;
    }
    toast.success("Password reset successfully!");
    // No session changed: stay in this document so the message is seen.
    router.push("/sign-in");
  }

  async function resend() {
    restart();
    const failure = await requestResetCode(email, captcha);
    if (failure) toast.error(failure);
  }

  return (
    <form onSubmit={complete} className="space-y-4">
      <div>
        <h1 className="text-xl font-semibold text-ink">Let&apos;s reset your password</h1>
        <p className="mt-1 text-sm text-muted">We sent a code to {email}</p>
      </div>
      <CodeInput value={code} onChange={setCode} />
      <TextField
        label="New password"
        name="new-password"
        type="password"
        autoComplete="new-password"
        placeholder="Create a new password"
        value={password}
        onChange={(event) => setPassword(event.target.value)}
      />
      <Button type="submit" className="w-full" disabled={busy || !ready}>
        Verify and Complete
      </Button>
      <Button variant="link" disabled={left > 0} onClick={resend}>
        {resendLabel(left)}
      </Button>
    </form>
  );
}

export function ResetPasswordScreen() {
  const [step, setStep] = useState<Step>("email");
  const [email, setEmail] = useState("");
  const [busy, setBusy] = useState(false);
  const [ticket, setTicket] = useState<string | null>(null);
  // Kept across the e-mail and code steps: "Resend" asks for a code too.
  const captcha = useCaptcha();

  async function sendCode(event: React.FormEvent) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    const failure = await requestResetCode(email, captcha);
    setBusy(false);
    if (failure) {
      toast.error(failure);
      return;
    }
    setStep("code");
  }

  if (step === "two-factor") {
    return (
      <TwoFactorStep
        ticket={ticket}
        onVerified={() => {
          toast.success("Password reset and sign-in complete!");
          window.location.assign("/");
        }}
      />
    );
  }

  return (
    <div className="space-y-5">
      {step === "email" ? (
        <form onSubmit={sendCode} className="space-y-4">
          <h1 className="text-xl font-semibold text-ink">Let&apos;s reset your password</h1>
          <TextField
            label="Email"
            name="email"
            type="email"
            required
            autoComplete="email"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
          />
          <Button type="submit" className="w-full" disabled={busy}>
            Send Reset Code
          </Button>
        </form>
      ) : (
        <CodeStep email={email} captcha={captcha} onTwoFactor={() => setStep("two-factor")} onTicket={setTicket} />
      )}
      <InvisibleCaptcha {...captcha.widget} />
      <p className="text-center text-sm text-muted">
        Remember your password?{" "}
        <Link href="/sign-in" className="font-medium text-accent hover:underline">
          Sign In
        </Link>
      </p>
    </div>
  );
}
