"use client";

import { useState } from "react";
import { toast } from "@/lib/toast";
import { authClient } from "@/lib/auth/client";
import { Button } from "@/components/ui/button";
import { CodeInput } from "./code-input";
import { authErrorMessage, settle } from "../lib/errors";

/** The second factor: an authenticator code, or a backup code. */
export function TwoFactorStep({ ticket, onVerified }: { ticket: string | null; onVerified(): void }) {
  const [useBackup, setUseBackup] = useState(false);
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const ready = useBackup ? code.length > 0 : code.length === 6;

  async function verify(event: React.FormEvent) {
    event.preventDefault();
    if (busy || !ready) return;
    setBusy(true);
    const fetchOptions = ticket ? { headers: { "x-two-factor-ticket": ticket } } : undefined;
    const { error } = await settle(() =>
      useBackup
        ? authClient.twoFactor.verifyBackupCode({ code, trustDevice: true, fetchOptions })
        : authClient.twoFactor.verifyTotp({ code, trustDevice: true, fetchOptions }),
    );
    setBusy(false);
    if (error) {
      toast.error(authErrorMessage(error, "Invalid code"));
      return;
    }
    onVerified();
  }

  return (
    <form onSubmit={verify} className="space-y-4">
      <div>
        <h1 className="text-xl font-semibold text-ink">Verify your identity</h1>
        <p className="mt-1 text-sm text-muted">
          {useBackup ? "Enter one of your backup codes." : "Enter the 6-digit code from your authenticator app."}
        </p>
      </div>
      <CodeInput
        key={useBackup ? "backup" : "totp"}
        value={code}
        onChange={setCode}
        length={useBackup ? null : 6}
        digitsOnly={!useBackup}
        label={useBackup ? "Backup code" : "Authenticator code"}
      />
      <Button type="submit" className="w-full" disabled={busy || !ready}>
        Verify
      </Button>
      <Button
        variant="link"
        onClick={() => {
          setUseBackup((value) => !value);
          setCode("");
        }}
      >
        {useBackup ? "Use authenticator code" : "Use backup code"}
      </Button>
    </form>
  );
}
