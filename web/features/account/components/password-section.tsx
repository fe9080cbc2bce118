"use client";

import { useState } from "react";
import { toast } from "@/lib/toast";
import { Button } from "@/components/ui/button";
import { FormFooter } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";
import { loadAuthClient } from "@/lib/auth/load-client";
import { authCall, unwrap } from "../api/account-api";
import { useBusyTask } from "../hooks/use-busy-task";
import type { RunVerified } from "../hooks/use-verified-action";
import { AccountDialog } from "./account-dialog";
import { SettingRow } from "./settings-card";

/** Changes the password, or sets a first one for an account that signs in without. */
export function PasswordRow({
  hasPassword,
  onChanged,
  runVerified,
}: {
  hasPassword: boolean;
  onChanged(): void;
  runVerified: RunVerified;
}) {
  const [open, setOpen] = useState(false);
  const action = hasPassword ? "Change Password" : "Set Password";
  return (
    <SettingRow label="Password" hint="Account sign-in password">
      <Button
        variant="secondary"
        // The service allows a password change only to a session that has just confirmed its identity.
        onClick={() => runVerified(() => setOpen(true))}
      >
        {action}
      </Button>
      {open && (
        <PasswordDialog title={action} hasPassword={hasPassword} onClose={() => setOpen(false)} onChanged={onChanged} />
      )}
    </SettingRow>
  );
}

function PasswordDialog({
  title,
  hasPassword,
  onClose,
  onChanged,
}: {
  title: string;
  hasPassword: boolean;
  onClose(): void;
  onChanged(): void;
}) {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const { busy, run } = useBusyTask();

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    await run(
      async () => {
        if (hasPassword) {
          await unwrap((await loadAuthClient()).changePassword({ currentPassword: current, newPassword: next }));
        } else {
          await authCall("/set-password", { newPassword: next });
        }
        toast.success("Password changed successfully!");
        onChanged();
        onClose();
      },
      hasPassword ? "Failed to change password" : "Failed to set password",
    );
  }

  return (
    <AccountDialog title={title} onClose={onClose}>
      <form onSubmit={submit} className="space-y-4">
        {hasPassword && (
          <TextField
            label="Current password"
            name="current-password"
            type="password"
            autoComplete="current-password"
            autoFocus
            required
            value={current}
            onChange={(e) => setCurrent(e.target.value)}
          />
        )}
        <TextField
          label="New password"
          name="new-password"
          type="password"
          autoComplete="new-password"
          autoFocus={!hasPassword}
          required
          placeholder="Enter new password"
          value={next}
          onChange={(e) => setNext(e.target.value)}
        />
        <FormFooter submit={title} busy={busy} disabled={next === "" || (hasPassword && current === "")} />
      </form>
    </AccountDialog>
  );
}
