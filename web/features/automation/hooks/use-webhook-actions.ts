"use client";

// Pausing and resuming a webhook, shown at once in every cached copy of it
// and taken back if the service refuses.

import { mutate } from "swr";
import { patchCache } from "@/lib/api/cache-patch";
import { runOptimistic } from "@/lib/optimistic";
import { updateWebhook, WEBHOOKS_KEY, webhookKey, type Webhook } from "../api/automation";

export function setWebhookActive(hook: Webhook, active: boolean) {
  const change = (h: Webhook) =>
    h.id === hook.id ? { ...h, is_active: active, disabled_reason: active ? null : h.disabled_reason } : h;
  return runOptimistic({
    apply: () => [
      patchCache<{ data: Webhook[] }>(
        (key) => key === WEBHOOKS_KEY,
        (list) => ({ ...list, data: list.data.map(change) }),
      ),
      patchCache<Webhook>((key) => key === webhookKey(hook.id), change),
    ],
    send: () => updateWebhook(hook.id, { is_active: active }),
    success: active ? "Webhook resumed" : "Webhook paused",
    failure: active ? "Failed to resume webhook" : "Failed to pause webhook",
    onSuccess: () => {
      void mutate(WEBHOOKS_KEY);
      void mutate(webhookKey(hook.id));
    },
  });
}
