"use client";

import { useState } from "react";
import { toast } from "@/lib/toast";
import { Button } from "@/components/ui/button";
import { DialogFooter, FormFooter } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";
import { loadAuthClient } from "@/lib/auth/load-client";
import { CodeInput, resendLabel, useCountdown } from "@/features/auth";
import { unwrap, type AccountUser } from "../api/account-api";
import { newEmailProblem } from "../lib/email-change";
import { useBusyTask } from "../hooks/use-busy-task";
import type { RunVerified } from "../hooks/use-verified-action";
import { AccountDialog } from "./account-dialog";
import { SettingRow } from "./settings-card";
import { VerifiedBadge } from "./verified-badge";

type Step = "overview" | "address" | "code";

export function EmailRow({
  user,
  onChanged,
  runVerified,
}: {
  user: AccountUser;
  onChanged(): void;
  runVerified: RunVerified;
}) {
  const [open, setOpen] = useState(false);
  return (
    <SettingRow
      label="Email"
      hint={
        <span className="flex flex-wrap items-center gap-2">
          Sign in and alerts · <span className="text-ink">{user.email}</span>
          <VerifiedBadge verified={user.emailVerified} />
        </span>
      }
    >
      <Button variant="secondary" onClick={() => setOpen(true)}>
        Manage
      </Button>
      {open && (
        <EmailDialog user={user} onClose={() => setOpen(false)} onChanged={onChanged} runVerified={runVerified} />
      )}
    </SettingRow>
  );
}

function EmailDialog({
  user,
  onClose,
  onChanged,
  runVerified,
}: {
  user: AccountUser;
  onClose(): void;
  onChanged(): void;
  runVerified: RunVerified;
}) {
  const [step, setStep] = useState<Step>("overview");
  const [address, setAddress] = useState("");
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusyTask();
  const { left, restart } = useCountdown();

  const requestCode = () =>
    run(async () => {
      await unwrap((await loadAuthClient()).emailOtp.requestEmailChange({ newEmail: address.trim() }));
      restart();
    }, "Failed to request email change");

  async function submitAddress(event: React.FormEvent) {
    event.preventDefault();
    const problem = newEmailProblem(user.email, address);
    setError(problem);
    if (problem) return;
    if (await requestCode()) {
      setCode("");
      setStep("code");
    }
  }

  async function submitCode(event: React.FormEvent) {
    event.preventDefault();
    if (code.length !== 6) return;
    await run(async () => {
      await unwrap((await loadAuthClient()).emailOtp.changeEmail({ newEmail: address.trim(), otp: code }));
      toast.success("Email changed successfully");
      onChanged();
      onClose();
    }, "Failed to change email");
  }

  return (
    <AccountDialog title="Your Email" description="Manage your email address" onClose={onClose}>
      {step === "overview" && (
        <div className="space-y-4">
          <p className="flex flex-wrap items-center gap-2 text-sm text-ink">
            {user.email} <VerifiedBadge verified={user.emailVerified} />
          </p>
          <DialogFooter>
            {/* The sign-in address is the way back into the account: whoever changes it proves who they are first. */}
            <Button onClick={() => runVerified(() => setStep("address"))}>Change Email</Button>
          </DialogFooter>
        </div>
      )}
      {step === "address" && (
        <form onSubmit={submitAddress} noValidate className="space-y-4">
          <TextField
            label="New email"
            name="new-email"
            type="email"
            autoComplete="email"
            autoFocus
            placeholder="Enter your new email"
            value={address}
            onChange={(e) => setAddress(e.target.value)}
            aria-invalid={error !== null}
            aria-describedby={error ? "new-email-error" : undefined}
          />
          {error && (
            <p id="new-email-error" role="alert" className="text-sm text-danger">
              {error}
            </p>
          )}
          <FormFooter submit="Change Email" busy={busy} />
        </form>
      )}
      {step === "code" && (
        <form onSubmit={submitCode} className="space-y-4">
          <p className="text-sm text-ink">Enter the code sent to {address.trim()}</p>
          <CodeInput value={code} onChange={setCode} />
          <Button variant="link" disabled={left > 0 || busy} onClick={() => void requestCode()}>
            {resendLabel(left)}
          </Button>
          <DialogFooter>
            <Button variant="secondary" onClick={() => setStep("address")}>
              Back
            </Button>
            <Button type="submit" disabled={busy || code.length !== 6}>
              Verify &amp; Change Email
            </Button>
          </DialogFooter>
        </form>
      )}
    </AccountDialog>
  );
}
