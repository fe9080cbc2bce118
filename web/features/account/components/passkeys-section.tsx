"use client";

import { useState } from "react";
import { toast } from "@/lib/toast";
import { useSWRConfig } from "swr";
import { KeyRound } from "lucide-react";
import { Button } from "@/components/ui/button";
import { FormFooter } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";
import { authCall, PASSKEYS_KEY, passkeyAuthClient, usePasskeys, type Passkey } from "../api/account-api";
import { useBusyTask } from "../hooks/use-busy-task";
import type { RunVerified } from "../hooks/use-verified-action";
import { isRegistrationCancel } from "../lib/passkey-errors";
import { formatDate } from "../lib/dates";
import { AccountDialog } from "./account-dialog";
import { RowPlaceholder, SettingRow } from "./settings-card";

export function PasskeyRows({ runVerified }: { runVerified: RunVerified }) {
  const { data: passkeys, isLoading, error } = usePasskeys(true);
  const { mutate } = useSWRConfig();
  const [renaming, setRenaming] = useState<Passkey | null>(null);
  const [adding, setAdding] = useState(false);

  async function add() {
    setAdding(true);
    try {
      const client = await passkeyAuthClient();
      const result = await client.passkey.addPasskey();
      if (result?.error) {
        toast.error(isRegistrationCancel(result.error) ? "Passkey creation was cancelled" : "Failed to create passkey");
        return;
      }
      toast.success("Passkey created successfully!");
      await mutate(PASSKEYS_KEY);
    } catch (failure) {
      toast.error(isRegistrationCancel(failure) ? "Passkey creation was cancelled" : "Failed to create passkey");
    } finally {
      setAdding(false);
    }
  }

  async function remove(passkey: Passkey) {
    try {
      await authCall("/passkey/delete-passkey", { id: passkey.id });
      toast.success("Passkey deleted successfully");
    } catch (failure) {
      toast.error((failure as Error).message || "Failed to delete passkey");
    }
    await mutate(PASSKEYS_KEY);
  }

  return (
    <>
      <SettingRow label="Passkeys" hint="Passwordless sign-in">
        <Button variant="secondary" disabled={adding} onClick={() => runVerified(add)}>
          Add Passkey
        </Button>
      </SettingRow>
      <div className="px-4 py-3">
        <h3 className="text-sm font-medium text-ink">Your Passkeys</h3>
        <p className="text-xs text-muted">Manage your passkeys</p>
        {isLoading && <RowPlaceholder />}
        {error && <p className="mt-2 text-sm text-danger">Failed to load passkeys</p>}
        {passkeys && passkeys.length === 0 && <p className="mt-2 text-sm text-muted">No passkeys yet.</p>}
        {passkeys && passkeys.length > 0 && (
          <ul className="mt-2 divide-y divide-line rounded-lg border border-line">
            {passkeys.map((passkey) => (
              <li key={passkey.id} className="flex flex-wrap items-center gap-3 px-3 py-2">
                <KeyRound className="size-4 text-muted" aria-hidden />
                <div className="min-w-0 flex-1">
                  <div className="truncate text-sm text-ink">{passkey.name?.trim() || "Unnamed Passkey"}</div>
                  {passkey.createdAt && <div className="text-xs text-muted">Added {formatDate(passkey.createdAt)}</div>}
                </div>
                <Button variant="ghost" onClick={() => setRenaming(passkey)}>
                  Rename
                </Button>
                <Button variant="ghost" className="text-danger" onClick={() => runVerified(() => remove(passkey))}>
                  Delete Passkey
                </Button>
              </li>
            ))}
          </ul>
        )}
      </div>
      {renaming && (
        <RenameDialog passkey={renaming} onClose={() => setRenaming(null)} onRenamed={() => mutate(PASSKEYS_KEY)} />
      )}
    </>
  );
}

function RenameDialog({ passkey, onClose, onRenamed }: { passkey: Passkey; onClose(): void; onRenamed(): void }) {
  const [name, setName] = useState(passkey.name ?? "");
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusyTask();

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) {
      setError("Please enter a name");
      return;
    }
    await run(async () => {
      await authCall("/passkey/update-passkey", { id: passkey.id, name: trimmed });
      toast.success("Passkey renamed successfully");
      onRenamed();
      onClose();
    }, "Failed to rename passkey");
  }

  return (
    <AccountDialog title="Rename" onClose={onClose}>
      <form onSubmit={submit} noValidate className="space-y-4">
        <TextField
          label="Passkey name"
          name="passkey-name"
          autoFocus
          maxLength={100}
          value={name}
          onChange={(e) => {
            setName(e.target.value);
            setError(null);
          }}
          aria-invalid={error !== null}
        />
        {error && (
          <p role="alert" className="text-sm text-danger">
            {error}
          </p>
        )}
        <FormFooter submit="Save" busy={busy} />
      </form>
    </AccountDialog>
  );
}
