// The events a webhook can subscribe to, with the labels the screens show.

export const WEBHOOK_EVENTS = [
  { type: "article.new", label: "New article" },
  { type: "article.starred", label: "Article starred" },
  { type: "article.unstarred", label: "Article unstarred" },
  { type: "subscription.added", label: "Feed subscribed" },
  { type: "subscription.removed", label: "Feed unsubscribed" },
  { type: "episode.new", label: "New episode" },
  { type: "newsletter.new", label: "New newsletter" },
] as const;

const LABELS: Record<string, string> = {
  ...Object.fromEntries(WEBHOOK_EVENTS.map((e) => [e.type, e.label])),
  // Only test deliveries carry it; it cannot be subscribed to.
  "webhook.test": "Test event",
};

/** The label of an event type; an unknown type shows as it is. */
export function eventLabel(type: string): string {
  return LABELS[type] ?? type;
}

export type DeliveryStatus = "success" | "pending" | "failed";

export const DELIVERY_STATUS_LABELS: Record<DeliveryStatus, string> = {
  success: "Delivered",
  pending: "Pending",
  failed: "Failed",
};

export type WebhookStatus = "Active" | "Paused" | "Disabled";

/** A webhook the service switched off is "Disabled"; one the user switched off is "Paused". */
export function webhookStatus(hook: { is_active: boolean; disabled_reason?: string | null }): WebhookStatus {
  if (hook.is_active) return "Active";
  return hook.disabled_reason ? "Disabled" : "Paused";
}
