"use client";

import { useEffect, useState } from "react";
import { toast } from "@/lib/toast";
import { Copy } from "lucide-react";
import { Button } from "@/components/ui/button";
import { ConfirmDialog } from "@/components/ui/confirm-dialog";
import { DialogClose, DialogFooter, FormFooter } from "@/components/ui/dialog";
import { loadAuthClient } from "@/lib/auth/load-client";
import { CodeInput } from "@/features/auth";
import { authCall, unwrap } from "../api/account-api";
import { useBusyTask } from "../hooks/use-busy-task";
import type { RunVerified } from "../hooks/use-verified-action";
import { BackupCodeList, BackupCodesRow } from "./backup-codes";
import { AccountDialog } from "./account-dialog";
import { SettingRow } from "./settings-card";

interface Enrolment {
  totpURI: string;
  backupCodes: string[];
}

export function TwoFactorRows({
  enabled,
  runVerified,
  onChanged,
}: {
  enabled: boolean;
  runVerified: RunVerified;
  onChanged(): void;
}) {
  const [enrolment, setEnrolment] = useState<Enrolment | null>(null);
  const [confirmDisable, setConfirmDisable] = useState(false);
  const { busy, run } = useBusyTask();

  const enable = (password: string | undefined) =>
    run(async () => {
      setEnrolment(await authCall<Enrolment>("/two-factor/enable", password ? { password } : {}));
    }, "Failed to enable two-factor authentication");

  const disable = (password: string | undefined) =>
    run(async () => {
      await authCall("/two-factor/disable", password ? { password } : {});
      toast.success("Two-factor authentication disabled");
      onChanged();
    }, "Failed to disable two-factor authentication");

  // Both calls take the password again, so the check asks for it whenever there is one.
  const verifyThen = (action: (password: string | undefined) => void) =>
    runVerified(({ password }) => action(password), { requirePassword: true });

  return (
    <>
      <SettingRow
        label="Two-factor authentication"
        hint={
          <>
            Authenticator App · <span className={enabled ? "text-accent" : undefined}>{enabled ? "On" : "Off"}</span>
          </>
        }
      >
        {enabled ? (
          <Button variant="secondary" disabled={busy} onClick={() => setConfirmDisable(true)}>
            Disable
          </Button>
        ) : (
          <Button variant="secondary" disabled={busy} onClick={() => verifyThen(enable)}>
            Set up
          </Button>
        )}
      </SettingRow>
      {enabled && <BackupCodesRow runVerified={runVerified} />}
      <ConfirmDialog
        open={confirmDisable}
        onOpenChange={setConfirmDisable}
        title="Disable Two-Factor Authentication"
        description="This will disable two-factor authentication for your account."
        confirm="Disable"
        danger
        onConfirm={() => verifyThen(disable)}
      />
      {enrolment && <SetUpDialog enrolment={enrolment} onClose={() => setEnrolment(null)} onEnabled={onChanged} />}
    </>
  );
}

function SetUpDialog({ enrolment, onClose, onEnabled }: { enrolment: Enrolment; onClose(): void; onEnabled(): void }) {
  const [qr, setQr] = useState<string | null>(null);
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  const secret = new URL(enrolment.totpURI).searchParams.get("secret") ?? "";

  useEffect(() => {
    let cancelled = false;
    // The encoder loads with the first set-up, not with the account screen.
    import("qrcode")
      .then(({ default: QRCode }) =>
        QRCode.toDataURL(enrolment.totpURI, { margin: 1, width: 192, errorCorrectionLevel: "M" }),
      )
      .then((url) => !cancelled && setQr(url))
      .catch(() => undefined);
    return () => {
      cancelled = true;
    };
  }, [enrolment.totpURI]);

  async function verify(event: React.FormEvent) {
    event.preventDefault();
    if (busy || code.length !== 6) return;
    setBusy(true);
    try {
      await unwrap((await loadAuthClient()).twoFactor.verifyTotp({ code }));
      toast.success("Two-factor authentication enabled");
      setDone(true);
      onEnabled();
    } catch {
      toast.error("Verification failed");
    } finally {
      setBusy(false);
    }
  }

  async function copySecret() {
    try {
      await navigator.clipboard.writeText(secret);
      toast.success("Secret copied to clipboard");
    } catch {
      toast.error("Failed to copy secret");
    }
  }

  return (
    <AccountDialog
      title="Set Up Two-Factor Authentication"
      description={done ? "Two-factor authentication enabled" : "Scan the QR code with your authenticator app"}
      onClose={onClose}
      // A stray click must not throw away a secret the user may be half-way through typing in.
      keepOnOutsideClick
    >
      {done ? (
        <div className="space-y-4">
          <BackupCodeList codes={enrolment.backupCodes} />
          <DialogFooter>
            <DialogClose asChild>
              <Button>Done</Button>
            </DialogClose>
          </DialogFooter>
        </div>
      ) : (
        <form onSubmit={verify} className="space-y-4">
          <div className="flex justify-center">
            {qr ? (
              // eslint-disable-next-line @next/next/no-img-element -- a data address drawn in the page, nothing to optimise
              <img
                src={qr}
                width={192}
                height={192}
                alt="QR code for your authenticator app"
                className="rounded-lg bg-white"
              />
            ) : (
              <div aria-hidden className="size-48 animate-pulse rounded-lg bg-surface" />
            )}
          </div>
          <div className="space-y-1">
            <p className="text-sm text-muted">Or copy this secret to your authenticator app</p>
            <div className="flex items-center gap-2">
              <code
                data-testid="totp-secret"
                className="min-w-0 flex-1 break-all rounded-md bg-surface px-2 py-1 text-sm text-ink"
              >
                {secret}
              </code>
              <Button variant="ghost" aria-label="Copy secret" onClick={copySecret}>
                <Copy className="size-4" aria-hidden />
              </Button>
            </div>
          </div>
          <CodeInput value={code} onChange={setCode} label="Authenticator code" autoFocus={false} />
          <FormFooter submit="Verify Authenticator" busy={busy} disabled={code.length !== 6} />
        </form>
      )}
    </AccountDialog>
  );
}
