"use client";

// "Confirm Your Identity" before a sensitive change: the authenticator code
// when two-factor sign-in is on, else the password when the account has one,
// else a code mailed to the account's address.

import { useEffect, useRef, useState } from "react";
import { loadAuthClient } from "@/lib/auth/load-client";
import { authFetch } from "@/lib/auth/request";
import { Button } from "@/components/ui/button";
import { Dialog, FormFooter } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";
import { CodeInput } from "./code-input";
import { authErrorMessage, settle } from "../lib/errors";

type Method = "loading" | "totp" | "password" | "email";

/** What the check proved: the password when the user gave it, for calls that take it again. */
export interface IdentityAnswer {
  password?: string;
}

export interface IdentityDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  onVerified(answer: IdentityAnswer): void;
  /** Ask for the password whenever the account has one, even with two-factor on. */
  requirePassword?: boolean;
  /** What the check is for; a general line when not given. */
  description?: string;
}

interface Check {
  method: Method;
  /** The account's address, where the e-mail code goes. */
  email: string | null;
}

/**
 * Decides from a fresh look at the account: two-factor sign-in may have been
 * switched on or off since the page last asked for the session.
 */
async function chooseCheck(requirePassword: boolean): Promise<Check> {
  const authClient = await loadAuthClient();
  const [session, accounts] = await Promise.all([
    authClient.getSession({ query: { disableCookieCache: true } }),
    authClient.listAccounts(),
  ]);
  const user = session.data?.user as { email?: string; twoFactorEnabled?: boolean | null } | undefined;
  const email = user?.email ?? null;
  const hasPassword =
    Array.isArray(accounts.data) && accounts.data.some((a: { providerId?: string }) => a.providerId === "credential");
  if (requirePassword && hasPassword) return { method: "password", email };
  if (user?.twoFactorEnabled) return { method: "totp", email };
  return { method: hasPassword ? "password" : "email", email };
}

export function IdentityDialog({
  open,
  onOpenChange,
  onVerified,
  requirePassword = false,
  description = "Please verify your identity to continue.",
}: IdentityDialogProps) {
  const [{ method, email }, setCheck] = useState<Check>({ method: "loading", email: null });
  const [value, setValue] = useState("");
  const [backup, setBackup] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The guarded action often opens a dialog of its own. It runs once this one has closed and given
  // focus back, so that the next dialog opens from the same element and takes the focus itself.
  const afterClose = useRef<(() => void) | null>(null);

  useEffect(() => {
    if (!open) return;
    setValue("");
    setError(null);
    setBackup(false);
    setCheck({ method: "loading", email: null });
    let cancelled = false;
    chooseCheck(requirePassword)
      // Unknown account state: the password is the check the service can refuse.
      .catch((): Check => ({ method: "password", email: null }))
      .then(async (chosen) => {
        if (cancelled) return;
        setCheck(chosen);
        const address = chosen.email;
        if (chosen.method === "email" && address) {
          const { error: sendError } = await settle(async () =>
            (await loadAuthClient()).emailOtp.sendVerificationOtp({ email: address, type: "sign-in" }),
          );
          if (sendError && !cancelled) setError(authErrorMessage(sendError, "Failed to send code"));
        }
      });
    return () => {
      cancelled = true;
    };
  }, [open, requirePassword]);

  /** Checks what the user entered; resolves with the text to show, or null when verified. */
  async function check(): Promise<string | null> {
    switch (method) {
      case "password": {
        const answer = await authFetch("/verify-identity", {
          method: "POST",
          body: JSON.stringify({ password: value }),
        });
        if (answer.ok) return null;
        const body = (await answer.json().catch(() => ({}))) as { error?: string };
        return body.error || "Invalid password";
      }
      case "totp": {
        const { twoFactor } = await loadAuthClient();
        const result = backup
          ? await twoFactor.verifyBackupCode({ code: value })
          : await twoFactor.verifyTotp({ code: value });
        return result.error ? authErrorMessage(result.error, "Invalid code") : null;
      }
      case "email": {
        // Without the account's address there is no code to check against.
        if (!email) return "Failed to send code";
        const { emailOtp } = await loadAuthClient();
        const result = await emailOtp.checkVerificationOtp({ email, type: "sign-in", otp: value });
        return result.error ? authErrorMessage(result.error, "Invalid code") : null;
      }
      default:
        return "Please wait";
    }
  }

  async function verify(event: React.FormEvent) {
    event.preventDefault();
    if (busy) return;
    setError(null);
    if (method === "password" && value === "") {
      setError("Please enter your password");
      return;
    }
    setBusy(true);
    let failure: string | null;
    try {
      failure = await check();
    } catch (thrown) {
      failure = authErrorMessage(thrown, "Verification failed");
    } finally {
      setBusy(false);
    }
    if (failure) {
      setError(failure);
      return;
    }
    const answer: IdentityAnswer = method === "password" ? { password: value } : {};
    // This render's callback: the caller may forget its pending action when told the dialog closed.
    const done = onVerified;
    afterClose.current = () => done(answer);
    onOpenChange(false);
  }

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Confirm Your Identity"
      description={description}
      size="sm"
      closeButton={false}
      contentProps={{
        onCloseAutoFocus: () => {
          const run = afterClose.current;
          afterClose.current = null;
          // Called just before the panel puts the focus back: run right after it.
          if (run) queueMicrotask(run);
        },
      }}
    >
      <form onSubmit={verify} className="space-y-4">
        {method === "password" && (
          <TextField
            label="Password"
            name="password"
            type="password"
            autoComplete="current-password"
            autoFocus
            value={value}
            onChange={(e) => setValue(e.target.value)}
          />
        )}
        {method === "totp" && (
          <>
            <CodeInput
              key={backup ? "backup" : "totp"}
              value={value}
              onChange={setValue}
              length={backup ? null : 6}
              digitsOnly={!backup}
              label={backup ? "Backup code" : "Authenticator code"}
            />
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
        <FormFooter submit="Confirm" busy={busy} disabled={method === "loading"} />
      </form>
    </Dialog>
  );
}
