"use client";

// Creating a webhook, or changing one: the endpoint, a name and the events it
// receives. Editing sends only what changed, and nothing when nothing did.

import { useEffect, useId, useState } from "react";
import { mutate } from "swr";
import { toast } from "@/lib/toast";
import { Dialog, FormFooter } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";
import { createWebhook, updateWebhook, WEBHOOKS_KEY, webhookKey, type Webhook } from "../api/automation";
import { WEBHOOK_EVENTS } from "../lib/events";
import { createBody, editDiff, formProblem, type WebhookFormValues } from "../lib/webhook-form";

const EMPTY: WebhookFormValues = { url: "", name: "", events: [] };

export function WebhookFormDialog({
  open,
  onOpenChange,
  webhook,
  onCreated,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The webhook being edited; none to create one. */
  webhook?: Webhook | null;
  /** Gets the new webhook's secret, which is shown once. */
  onCreated?(secret: string): void;
}) {
  const [values, setValues] = useState<WebhookFormValues>(EMPTY);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const ids = useId();

  useEffect(() => {
    if (!open) return;
    setValues(webhook ? { url: webhook.url, name: webhook.name ?? "", events: webhook.events } : EMPTY);
    setProblem(null);
  }, [open, webhook]);

  const all = WEBHOOK_EVENTS.every((e) => values.events.includes(e.type));
  const toggle = (type: string, on: boolean) =>
    setValues((v) => ({ ...v, events: on ? [...v.events, type] : v.events.filter((t) => t !== type) }));

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    if (busy) return;
    const found = formProblem(values);
    setProblem(found);
    if (found) return;
    if (webhook) {
      const diff = editDiff(webhook, values);
      if (Object.keys(diff).length === 0) {
        onOpenChange(false);
        return;
      }
      setBusy(true);
      try {
        await updateWebhook(webhook.id, diff);
        toast.success("Webhook updated");
        onOpenChange(false);
      } catch (error) {
        // The form stays open with what the user typed.
        toast.error(error instanceof Error && error.message ? error.message : "Failed to update webhook");
      } finally {
        setBusy(false);
        void mutate(WEBHOOKS_KEY);
        void mutate(webhookKey(webhook.id));
      }
      return;
    }
    setBusy(true);
    try {
      const created = await createWebhook(createBody(values));
      toast.success("Webhook created");
      onOpenChange(false);
      onCreated?.(created.secret);
      void mutate(WEBHOOKS_KEY);
    } catch (error) {
      toast.error(error instanceof Error && error.message ? error.message : "Failed to save webhook");
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !busy && onOpenChange(next)}
      title={webhook ? "Edit webhook" : "Create webhook"}
      description={webhook ? "Update your webhook endpoint or events" : "Send events to your endpoints as they happen."}
      size="lg"
      sheet
    >
      <form onSubmit={submit} className="space-y-4" noValidate>
        <div>
          <TextField
            label="Endpoint URL"
            name="url"
            id={`${ids}-url`}
            type="url"
            inputMode="url"
            autoComplete="off"
            required
            placeholder="https://"
            aria-describedby={`${ids}-url-hint`}
            value={values.url}
            onChange={(e) => setValues((v) => ({ ...v, url: e.target.value }))}
            autoFocus
          />
          <p id={`${ids}-url-hint`} className="mt-1 text-xs text-muted">
            Must be HTTPS. Zapier, IFTTT, n8n and Make catch-URLs work.
          </p>
        </div>
        <TextField
          label="Name"
          name="name"
          id={`${ids}-name`}
          maxLength={64}
          autoComplete="off"
          value={values.name}
          onChange={(e) => setValues((v) => ({ ...v, name: e.target.value }))}
        />
        <fieldset>
          <legend className="mb-2 text-sm font-medium">Events</legend>
          <label className="mb-2 flex items-center gap-2 text-sm font-medium">
            <input
              type="checkbox"
              className="size-4 accent-[var(--color-accent)]"
              checked={all}
              onChange={(e) =>
                setValues((v) => ({ ...v, events: e.target.checked ? WEBHOOK_EVENTS.map((x) => x.type) : [] }))
              }
            />
            All events
          </label>
          <div className="grid gap-2 sm:grid-cols-2">
            {WEBHOOK_EVENTS.map((e) => (
              <label key={e.type} className="flex items-center gap-2 text-sm">
                <input
                  type="checkbox"
                  className="size-4 accent-[var(--color-accent)]"
                  checked={values.events.includes(e.type)}
                  onChange={(ev) => toggle(e.type, ev.target.checked)}
                />
                {e.label}
              </label>
            ))}
          </div>
        </fieldset>
        {problem && (
          <p role="alert" className="text-sm text-danger">
            {problem}
          </p>
        )}
        <FormFooter submit={webhook ? "Save changes" : "Create webhook"} busy={busy} />
      </form>
    </Dialog>
  );
}
