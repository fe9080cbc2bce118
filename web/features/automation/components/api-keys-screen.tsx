"use client";

// The API keys tab: the account's personal keys, creating one (after the
// identity check; its text shown once) and revoking.

import { useState } from "react";
import { mutate } from "swr";
import { toast } from "@/lib/toast";
import { format } from "date-fns";
import { KeyRound } from "lucide-react";
import { Dialog, FormFooter } from "@/components/ui/dialog";
import { ConfirmDialog } from "@/components/ui/confirm-dialog";
import { Button } from "@/components/ui/button";
import { TextField } from "@/components/ui/text-field";
import { API_KEYS_KEY, createApiKey, deleteApiKey, useApiKeys, type ApiKey } from "../api/automation";
import { useIdentityGuard } from "../hooks/use-identity-guard";
import { AutomationFrame } from "./automation-frame";
import { OneTimeSecretDialog } from "./one-time-secret-dialog";
import { ListPlaceholder, LoadFailure } from "./states";

export const API_KEY_NAME_MAX = 32;

function day(value: string | null | undefined): string | null {
  if (!value) return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : format(date, "MMM d, yyyy");
}

function CreateKeyDialog({
  open,
  onOpenChange,
  onCreated,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  onCreated(key: string): void;
}) {
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    if (busy || !trimmed) return;
    setBusy(true);
    try {
      const created = await createApiKey(trimmed);
      toast.success("API key created");
      setName("");
      onOpenChange(false);
      onCreated(created.key);
    } catch (error) {
      toast.error(error instanceof Error && error.message ? error.message : "Failed to create API key");
    } finally {
      setBusy(false);
      void mutate(API_KEYS_KEY);
    }
  }

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !busy && onOpenChange(next)}
      title="Create API key"
      description="Name your key so you can tell keys apart"
    >
      <form onSubmit={submit} className="space-y-4">
        <p className="text-sm text-muted">
          A key reads and changes your reading library through /v1; it cannot change your account.
        </p>
        <TextField
          label="Name"
          name="name"
          id="api-key-name"
          autoComplete="off"
          autoFocus
          required
          maxLength={API_KEY_NAME_MAX}
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <FormFooter submit="Create API key" busy={busy} disabled={!trimmed} />
      </form>
    </Dialog>
  );
}

export function ApiKeysScreen() {
  const { data, error, mutate: reload } = useApiKeys();
  const [creating, setCreating] = useState(false);
  const [createdKey, setCreatedKey] = useState<string | null>(null);
  const [revoking, setRevoking] = useState<ApiKey | null>(null);
  const identity = useIdentityGuard();
  const keys = data ?? [];
  const create = () => identity.guard(() => setCreating(true));

  return (
    <AutomationFrame tab="api-keys" actions={keys.length > 0 && <Button onClick={create}>Create API key</Button>}>
      <p className="mb-4 text-sm text-muted">Access the Tarvine API from your scripts and tools.</p>
      {error && !data ? (
        <LoadFailure
          message={error instanceof Error && error.message ? error.message : "Failed to load API keys"}
          onRetry={() => void reload()}
        />
      ) : !data ? (
        <ListPlaceholder />
      ) : keys.length === 0 ? (
        <div className="flex flex-col items-center gap-3 rounded-2xl border border-dashed border-line px-6 py-12 text-center">
          <KeyRound className="size-8 text-muted" aria-hidden />
          <h2 className="text-lg font-semibold">Create your first API key</h2>
          <p className="max-w-md text-sm text-muted">
            Create keys to access the Tarvine API from your scripts and tools.
          </p>
          <Button onClick={create}>Create API key</Button>
        </div>
      ) : (
        <ul aria-label="API keys" className="divide-y divide-line rounded-2xl border border-line">
          {keys.map((key) => (
            <li key={key.id} className="flex flex-col gap-2 px-4 py-3 sm:flex-row sm:items-center">
              <div className="min-w-0 flex-1">
                <h2 className="truncate font-medium">{key.name || "Unnamed key"}</h2>
                <p className="text-sm text-muted">
                  {[
                    key.start ? `${key.start}…` : null,
                    day(key.createdAt) ? `Created ${day(key.createdAt)}` : null,
                    day(key.lastRequest) ? `Last used ${day(key.lastRequest)}` : "Never used",
                  ]
                    .filter(Boolean)
                    .join(" · ")}
                </p>
              </div>
              <Button variant="secondary" onClick={() => setRevoking(key)} aria-label={`Revoke ${key.name || "key"}`}>
                Revoke
              </Button>
            </li>
          ))}
        </ul>
      )}
      <CreateKeyDialog open={creating} onOpenChange={setCreating} onCreated={setCreatedKey} />
      <OneTimeSecretDialog
        title="API key created"
        label="API key"
        secret={createdKey}
        onClose={() => setCreatedKey(null)}
      />
      <ConfirmDialog
        open={revoking !== null}
        onOpenChange={(open) => !open && setRevoking(null)}
        title="Revoke API key"
        description={`Scripts using "${revoking?.name || "this key"}" will stop working.`}
        confirm="Revoke"
        danger
        onConfirm={async () => {
          if (!revoking) return;
          try {
            await deleteApiKey(revoking.id);
          } catch (err) {
            toast.error(err instanceof Error && err.message ? err.message : "Failed to revoke API key");
            throw err;
          } finally {
            void mutate(API_KEYS_KEY);
          }
        }}
      />
      {identity.dialog}
    </AutomationFrame>
  );
}
