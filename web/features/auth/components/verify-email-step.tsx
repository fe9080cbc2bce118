"use client";

import { useEffect, useRef, useState } from "react";
import { toast } from "@/lib/toast";
import { authClient } from "@/lib/auth/client";
import { Button } from "@/components/ui/button";
import { CodeInput } from "./code-input";
import { resendLabel, useCountdown } from "../lib/countdown";
import { authErrorMessage, settle } from "../lib/errors";

/**
 * Confirms an address with the 6-digit code mailed to it. `sendOnOpen` asks
 * for a code as the step opens (sign-in); after sign-up the service has just
 * sent one.
 */
export function VerifyEmailStep({
  email,
  title,
  sendOnOpen,
  onVerified,
  onBack,
  backLabel,
}: {
  email: string;
  title: string;
  sendOnOpen: boolean;
  onVerified(): void;
  onBack?: () => void;
  backLabel?: string;
}) {
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const { left, restart } = useCountdown();
  const sent = useRef(false);

  useEffect(() => {
    if (!sendOnOpen || sent.current) return;
    sent.current = true;
    void settle(() => authClient.emailOtp.sendVerificationOtp({ email, type: "email-verification" })).then(
      ({ error }) => {
        if (error) toast.error(authErrorMessage(error, "Failed to send code"));
      },
    );
  }, [email, sendOnOpen]);

  async function verify(event: React.FormEvent) {
    event.preventDefault();
    if (busy || code.length !== 6) return;
    setBusy(true);
    const { error } = await settle(() => authClient.emailOtp.verifyEmail({ email, otp: code }));
    setBusy(false);
    if (error) {
      toast.error(authErrorMessage(error, "Failed to verify email"));
      return;
    }
    onVerified();
  }

  async function resend() {
    restart();
    const { error } = await settle(() =>
      authClient.emailOtp.sendVerificationOtp({ email, type: "email-verification" }),
    );
    if (error) toast.error(authErrorMessage(error, "Failed to send code"));
    else toast.success("Verification code resent!");
  }

  return (
    <form onSubmit={verify} className="space-y-4">
      <div>
        <h1 className="text-xl font-semibold text-ink">{title}</h1>
        <p className="mt-1 text-sm text-muted">We sent a code to {email}</p>
      </div>
      <CodeInput value={code} onChange={setCode} />
      <Button type="submit" className="w-full" disabled={busy || code.length !== 6}>
        Verify Email
      </Button>
      <div className="flex items-center justify-between text-sm">
        <Button variant="link" disabled={left > 0} onClick={resend}>
          {resendLabel(left)}
        </Button>
        {onBack && (
          <Button variant="link" onClick={onBack}>
            {backLabel ?? "Back"}
          </Button>
        )}
      </div>
    </form>
  );
}
