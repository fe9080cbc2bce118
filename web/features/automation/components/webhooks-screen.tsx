"use client";

// The webhooks tab: every webhook with its events and status, creating,
// editing, pausing and resuming, and the way to each one's event log.

import { useState } from "react";
import { Webhook as WebhookIcon } from "lucide-react";
import { AppLink } from "@/components/ui/app-link";
import { Button } from "@/components/ui/button";
import { useWebhooks, type Webhook } from "../api/automation";
import { eventLabel } from "../lib/events";
import { setWebhookActive } from "../hooks/use-webhook-actions";
import { AutomationFrame } from "./automation-frame";
import { OneTimeSecretDialog } from "./one-time-secret-dialog";
import { WebhookFormDialog } from "./webhook-form-dialog";
import { WebhookStatusBadge } from "./webhook-status";
import { ListPlaceholder, LoadFailure } from "./states";

export const SECRET_NOTE = "Verify deliveries using the Standard Webhooks spec (v1, HMAC-SHA256)";

export function WebhooksScreen() {
  const { data, error, isLoading, mutate } = useWebhooks();
  const [form, setForm] = useState<{ open: boolean; webhook: Webhook | null }>({ open: false, webhook: null });
  const [secret, setSecret] = useState<string | null>(null);
  const hooks = data?.data ?? [];
  const create = () => setForm({ open: true, webhook: null });

  return (
    <AutomationFrame tab="webhooks" actions={hooks.length > 0 && <Button onClick={create}>Create webhook</Button>}>
      {error && !data ? (
        <LoadFailure message="Failed to load webhooks" onRetry={() => void mutate()} />
      ) : isLoading && !data ? (
        <ListPlaceholder />
      ) : hooks.length === 0 ? (
        <div className="flex flex-col items-center gap-3 rounded-2xl border border-dashed border-line px-6 py-12 text-center">
          <WebhookIcon className="size-8 text-muted" aria-hidden />
          <h2 className="text-lg font-semibold">Create your first webhook</h2>
          <p className="max-w-md text-sm text-muted">
            Send events to your endpoints as they happen. Works with Zapier, IFTTT, n8n and Make.
          </p>
          <Button onClick={create}>Create webhook</Button>
        </div>
      ) : (
        <ul className="divide-y divide-line rounded-2xl border border-line" aria-label="Webhooks">
          {hooks.map((hook) => (
            <li key={hook.id} className="flex flex-col gap-3 px-4 py-3 sm:flex-row sm:items-center">
              <div className="min-w-0 flex-1">
                <AppLink
                  href={`/webhooks/${encodeURIComponent(hook.id)}`}
                  className="block truncate font-medium text-ink hover:underline focus-visible:outline-2 focus-visible:outline-accent"
                >
                  {hook.name || hook.url}
                </AppLink>
                {hook.name && <p className="truncate text-xs text-muted">{hook.url}</p>}
                <p className="mt-1 text-xs text-muted">{hook.events.map(eventLabel).join(", ")}</p>
              </div>
              <WebhookStatusBadge hook={hook} />
              <div className="flex gap-2">
                <Button
                  variant="secondary"
                  onClick={() => setForm({ open: true, webhook: hook })}
                  aria-label={`Edit ${hook.name || hook.url}`}
                >
                  Edit
                </Button>
                <Button
                  variant="secondary"
                  onClick={() => void setWebhookActive(hook, !hook.is_active)}
                  aria-label={`${hook.is_active ? "Pause" : "Resume"} ${hook.name || hook.url}`}
                >
                  {hook.is_active ? "Pause" : "Resume"}
                </Button>
              </div>
            </li>
          ))}
        </ul>
      )}
      <WebhookFormDialog
        open={form.open}
        webhook={form.webhook}
        onOpenChange={(open) => setForm((f) => ({ ...f, open }))}
        onCreated={setSecret}
      />
      <OneTimeSecretDialog
        title="Webhook created"
        label="Signing secret"
        secret={secret}
        note={SECRET_NOTE}
        onClose={() => setSecret(null)}
      />
    </AutomationFrame>
  );
}
