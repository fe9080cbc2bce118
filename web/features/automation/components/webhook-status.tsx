import { clsx } from "clsx";
import { webhookStatus } from "../lib/events";

const TONE = {
  Active: "bg-accent/15 text-accent",
  Paused: "bg-surface text-muted",
  Disabled: "bg-danger/10 text-danger",
} as const;

/** The status badge, with the service's reason beside a webhook it switched off. */
export function WebhookStatusBadge({ hook }: { hook: { is_active: boolean; disabled_reason?: string | null } }) {
  const status = webhookStatus(hook);
  return (
    <span className="inline-flex flex-wrap items-center gap-2">
      <span className={clsx("rounded-full px-2 py-0.5 text-xs font-medium", TONE[status])}>{status}</span>
      {status === "Disabled" && <span className="text-xs text-danger">{hook.disabled_reason}</span>}
    </span>
  );
}
