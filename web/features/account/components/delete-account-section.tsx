"use client";

import { useState } from "react";
import { toast } from "@/lib/toast";
import { Button } from "@/components/ui/button";
import { ConfirmDialog } from "@/components/ui/confirm-dialog";
import { postAuthMessage } from "@/lib/auth/auth-sync";
import { signOutWipe } from "@/lib/auth/sign-out";
import { setSigningOut } from "@/lib/auth/signing-out";
import { stopNotifications } from "@/lib/shell/commands";
import { authCall } from "../api/account-api";
import type { RunVerified } from "../hooks/use-verified-action";
import { SettingRow, SettingsCard } from "./settings-card";

export function DeleteAccountSection({ runVerified }: { runVerified: RunVerified }) {
  const [confirming, setConfirming] = useState(false);

  async function close(password: string | undefined) {
    // From the moment the service deletes the account, every other request of this page is
    // refused; marked as signing out, the session watcher leaves the way to the sign-in page
    // (and its message) to this function instead of racing it there.
    setSigningOut(true);
    try {
      // Sent past the authentication client on purpose: the client would announce the lost
      // session itself.
      await authCall("/delete-user", {
        ...(password ? { password } : {}),
        callbackURL: `${window.location.origin}/sign-in`,
      });
    } catch {
      setSigningOut(false);
      toast.error("Failed to delete account");
      return;
    }
    // The account is gone: everything local goes with it, as at sign-out, and the
    // sign-in page that replaces this document says why.
    await stopNotifications();
    await signOutWipe().catch(() => undefined);
    postAuthMessage("SIGN_OUT");
    window.location.replace("/sign-in?account_closed=success");
  }

  return (
    <SettingsCard title="Advanced" id="account-advanced">
      <SettingRow label="Delete Account" hint="Permanently delete all data">
        <Button variant="secondary" className="text-danger" onClick={() => setConfirming(true)}>
          Delete Account
        </Button>
      </SettingRow>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Delete Account"
        description="This will permanently delete your account and all associated data. You will lose access to your feeds, subscriptions, and preferences. This action cannot be undone."
        confirm="Delete Account"
        danger
        onConfirm={() => runVerified(({ password }) => close(password), { requirePassword: true })}
      />
    </SettingsCard>
  );
}
