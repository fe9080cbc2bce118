"use client";

import { useState } from "react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Dialog, DialogClose, DialogFooter } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";
import { authClient } from "@/lib/auth/client";
import { authCall, unwrap } from "../api/account-api";
import { useOpenerFocus } from "../hooks/use-opener-focus";
import type { RunVerified } from "../hooks/use-verified-action";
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
        // Changing takes the current password anyway; setting a first one needs another proof.
        onClick={() => (hasPassword ? setOpen(true) : runVerified(() => setOpen(true)))}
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
  const [busy, setBusy] = useState(false);
  const returnFocus = useOpenerFocus();

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    try {
      if (hasPassword) {
        await unwrap(authClient.changePassword({ currentPassword: current, newPassword: next }));
      } else {
        await authCall("/set-password", { newPassword: next });
      }
      toast.success("Password changed successfully!");
      onChanged();
      onClose();
    } catch (failure) {
      toast.error((failure as Error).message || (hasPassword ? "Failed to change password" : "Failed to set password"));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={title} size="sm" sheet contentProps={returnFocus}>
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
        <DialogFooter>
          <DialogClose asChild>
            <Button variant="secondary">Cancel</Button>
          </DialogClose>
          <Button type="submit" disabled={busy || next === "" || (hasPassword && current === "")}>
            {title}
          </Button>
        </DialogFooter>
      </form>
    </Dialog>
  );
}
