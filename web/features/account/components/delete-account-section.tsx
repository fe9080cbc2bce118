"use client";

import { useState } from "react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { ConfirmDialog } from "@/components/ui/confirm-dialog";
import { authClient } from "@/lib/auth/client";
import { useRouter } from "next/navigation";
import { postAuthMessage } from "@/lib/auth/auth-sync";
import { signOutWipe } from "@/lib/auth/sign-out";
import { stopNotifications } from "@/lib/shell/commands";
import { unwrap } from "../api/account-api";
import type { RunVerified } from "../hooks/use-verified-action";
import { SettingRow, SettingsCard } from "./settings-card";

export function DeleteAccountSection({ runVerified }: { runVerified: RunVerified }) {
  const [confirming, setConfirming] = useState(false);
  const router = useRouter();

  async function close(password: string | undefined) {
    try {
      await unwrap(
        authClient.deleteUser({
          ...(password ? { password } : {}),
          callbackURL: `${window.location.origin}/sign-in`,
        }),
      );
    } catch {
      toast.error("Failed to delete account");
      return;
    }
    // The account is gone: everything local goes with it, as at sign-out. A page
    // navigation rather than a document load keeps the toast on screen.
    await stopNotifications();
    await signOutWipe().catch(() => undefined);
    postAuthMessage("SIGN_OUT");
    toast.success("Account closed successfully");
    router.replace("/sign-in");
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
