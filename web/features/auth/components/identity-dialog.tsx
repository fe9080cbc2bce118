"use client";

// "Confirm Your Identity" before a sensitive change: the authenticator code
// when two-factor sign-in is on, else the password when the account has one,
// else a code mailed to the account's address.

import { useEffect, useState } from "react";
import { Dialog } from "radix-ui";
import { authClient, authFetch } from "@/lib/auth/client";
import { Button } from "@/components/ui/button";
import { TextField } from "@/components/ui/text-field";
import { CodeInput } from "./code-input";
import { authErrorMessage } from "../lib/errors";

type Method = "loading" | "totp" | "password" | "email";

export interface IdentityDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  onVerified(): void;
  /** Ask for the password whenever the account has one, even with two-factor on. */
  requirePassword?: boolean;
}

async function chooseMethod(requirePassword: boolean, twoFactorEnabled: boolean): Promise<Method> {
  const accounts = await authClient.listAccounts();
  const hasPassword = Array.isArray(accounts.data) && accounts.data.some((a: { providerId?: string }) => a.providerId === "credential");
  if (requirePassword && hasPassword) return "password";
  if (twoFactorEnabled) return "totp";
  return hasPassword ? "password" : "email";
}

export function IdentityDialog({ open, onOpenChange, onVerified, requirePassword = false }: IdentityDialogProps) {
  const { data: session } = authClient.useSession();
  const user = session?.user as { email?: string; twoFactorEnabled?: boolean } | undefined;
  const [method, setMethod] = useState<Method>("loading");
  const [value, setValue] = useState("");
  const [backup, setBackup] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setValue("");
    setError(null);
    setMethod("loading");
    let cancelled = false;
    chooseMethod(requirePassword, Boolean(user?.twoFactorEnabled))
      .catch(() => "password" as Method)
      .then(async (chosen) => {
        if (cancelled) return;
        setMethod(chosen);
        if (chosen === "email" && user?.email) {
          const { error: sendError } = await authClient.emailOtp.sendVerificationOtp({ email: user.email, type: "sign-in" });
          if (sendError && !cancelled) setError(authErrorMessage(sendError, "Failed to send code"));
        }
      });
    return () => {
      cancelled = true;
    };
  }, [open, requirePassword, user?.email, user?.twoFactorEnabled]);

  async function verify(event: React.FormEvent) {
    event.preventDefault();
    if (busy) return;
    setError(null);
    if (method === "password" && value === "") {
      setError("Please enter your password");
      return;
    }
    setBusy(true);
    try {
      if (method === "password") {
        const answer = await authFetch("/verify-identity", { method: "POST", body: JSON.stringify({ password: value }) });
        if (!answer.ok) {
          const body = (await answer.json().catch(() => ({}))) as { error?: string };
          setError(body.error || "Invalid password");
          return;
        }
      } else if (method === "totp") {
        const result = backup ? await authClient.twoFactor.verifyBackupCode({ code: value }) : await authClient.twoFactor.verifyTotp({ code: value });
        if (result.error) {
          setError(authErrorMessage(result.error, "Invalid code"));
          return;
        }
      } else if (method === "email" && user?.email) {
        const result = await authClient.emailOtp.checkVerificationOtp({ email: user.email, type: "sign-in", otp: value });
        if (result.error) {
          setError(authErrorMessage(result.error, "Invalid code"));
          return;
        }
      }
      onOpenChange(false);
      onVerified();
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-50 w-[min(26rem,92vw)] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-raised p-6 shadow-xl">
          <Dialog.Title className="text-lg font-semibold text-ink">Confirm Your Identity</Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-muted">Please verify your identity to continue.</Dialog.Description>
          <form onSubmit={verify} className="mt-4 space-y-4">
            {method === "password" && (
              <TextField label="Password" name="password" type="password" autoComplete="current-password" autoFocus value={value} onChange={(e) => setValue(e.target.value)} />
            )}
            {method === "totp" && (
              <>
                <CodeInput key={backup ? "backup" : "totp"} value={value} onChange={setValue} length={backup ? null : 6} digitsOnly={!backup} label={backup ? "Backup code" : "Authenticator code"} />
                <Button variant="link" onClick={() => setBackup((b) => !b)}>
                  {backup ? "Use authenticator code" : "Use backup code"}
                </Button>
              </>
            )}
            {method === "email" && (
              <>
                <p className="text-sm text-ink">We&apos;ve emailed you a 6-digit code.</p>
                <CodeInput value={value} onChange={setValue} />
              </>
            )}
            {error && (
              <p role="alert" className="text-sm text-danger">
                {error}
              </p>
            )}
            <div className="flex justify-end gap-2">
              <Dialog.Close asChild>
                <Button variant="secondary">Cancel</Button>
              </Dialog.Close>
              <Button type="submit" disabled={busy || method === "loading"}>
                Confirm
              </Button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
