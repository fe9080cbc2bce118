"use client";

// One webhook: its endpoint, events and status, delivery statistics and the
// event log with filters, and the actions on it (test, resend, edit, pause,
// delete). While the alert stream is connected its delivery updates refetch
// the log; otherwise the log is polled.

import { useState } from "react";
import { useRouter } from "next/navigation";
import { mutate as mutateKey } from "swr";
import { toast } from "@/lib/toast";
import { format } from "date-fns";
import { ArrowLeft } from "lucide-react";
import { Screen } from "@/components/frame/page-title";
import { AppLink } from "@/components/ui/app-link";
import { Button } from "@/components/ui/button";
import { useRouteId } from "@/lib/use-route-id";
import { useStreamState } from "@/lib/alerts/stream-state";
import {
  deleteWebhook,
  resendDelivery,
  sendTestEvent,
  statsKey,
  useDeliveries,
  useWebhook,
  useWebhookStats,
  WEBHOOKS_KEY,
  webhookKey,
  type Delivery,
  type Webhook,
  type WebhookStats,
} from "../api/automation";
import { DELIVERY_STATUS_LABELS, eventLabel, WEBHOOK_EVENTS, type DeliveryStatus } from "../lib/events";
import { deliveryRefreshMs } from "../lib/refresh";
import { setWebhookActive } from "../hooks/use-webhook-actions";
import { useIdentityGuard } from "../hooks/use-identity-guard";
import { WebhookFormDialog } from "./webhook-form-dialog";
import { WebhookStatusBadge } from "./webhook-status";
import { ListPlaceholder, LoadFailure } from "./states";

const FILTER_CLASS =
  "rounded-lg border border-line bg-raised px-2 py-1.5 text-sm text-ink focus:border-accent focus:outline-none";

/** One of the event log's filters; "All" leaves it off. */
function LogFilter({
  label,
  value,
  onChange,
  options,
}: {
  label: string;
  value: string;
  onChange(value: string): void;
  options: { value: string; label: string }[];
}) {
  return (
    <label className="flex items-center gap-2 text-sm">
      {label}
      <select
        aria-label={`Filter by ${label.toLowerCase()}`}
        className={FILTER_CLASS}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      >
        <option value="">All</option>
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

function when(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? "" : format(date, "MMM d, HH:mm:ss");
}

function Stats({ stats }: { stats: WebhookStats | undefined }) {
  const cells: [string, string][] = [
    ["Deliveries", String(stats?.total ?? "–")],
    ["Delivered", String(stats?.success ?? "–")],
    ["Failed", String(stats?.failed ?? "–")],
    ["Pending", String(stats?.pending ?? "–")],
    ["Success rate", stats?.success_rate == null ? "–" : `${stats.success_rate.toFixed(1)}%`],
  ];
  return (
    <dl className="grid grid-cols-2 gap-3 sm:grid-cols-5">
      {cells.map(([label, value]) => (
        <div key={label} className="rounded-xl border border-line px-3 py-2">
          <dt className="text-xs text-muted">{label}</dt>
          <dd className="text-lg font-semibold tabular-nums">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function DeliveryRow({ hook, delivery }: { hook: Webhook; delivery: Delivery }) {
  const [busy, setBusy] = useState(false);
  const resend = async () => {
    setBusy(true);
    try {
      await resendDelivery(hook.id, delivery.id);
      toast.success("Delivery queued");
    } catch (error) {
      toast.error(error instanceof Error && error.message ? error.message : "Failed to resend delivery");
    } finally {
      setBusy(false);
      void mutateKey((key) => typeof key === "string" && key.startsWith(`${webhookKey(hook.id)}/`));
    }
  };
  const status = DELIVERY_STATUS_LABELS[delivery.status as DeliveryStatus] ?? delivery.status;
  return (
    <li className="px-4 py-3">
      <div className="flex flex-wrap items-center gap-x-4 gap-y-1 text-sm">
        <span className="font-medium">{eventLabel(delivery.event_type)}</span>
        <time dateTime={delivery.created_at} className="text-muted tabular-nums">
          {when(delivery.created_at)}
        </time>
        <span
          className={
            delivery.status === "failed" ? "text-danger" : delivery.status === "success" ? "text-accent" : "text-muted"
          }
        >
          {status}
        </span>
        <span className="text-muted">
          {delivery.attempts === 1 ? "1 attempt" : `${delivery.attempts} attempts`}
          {delivery.response_status !== null
            ? ` · HTTP ${delivery.response_status}`
            : delivery.error
              ? ` · ${delivery.error}`
              : ""}
        </span>
        <Button variant="secondary" className="ml-auto !px-3 !py-1" disabled={busy} onClick={() => void resend()}>
          Resend
        </Button>
      </div>
      <details className="mt-2 text-xs">
        <summary className="cursor-pointer text-muted">Payload · {delivery.event_id}</summary>
        <pre className="mt-2 max-h-64 overflow-auto rounded-lg bg-surface p-3 font-mono">
          {JSON.stringify(delivery.payload, null, 2)}
        </pre>
      </details>
    </li>
  );
}

export function WebhookDetailScreen() {
  const id = useRouteId();
  const router = useRouter();
  const stream = useStreamState((s) => s.state);
  const refresh = deliveryRefreshMs(stream);
  const [status, setStatus] = useState("");
  const [eventType, setEventType] = useState("");
  const [editing, setEditing] = useState(false);
  const [testing, setTesting] = useState(false);
  const identity = useIdentityGuard();
  const { data: hook, error, mutate } = useWebhook(id);
  const { data: stats } = useWebhookStats(id, refresh);
  const deliveries = useDeliveries(id, { status, eventType }, refresh);
  const filtered = Boolean(status || eventType);

  if (error && !hook) {
    return (
      <Screen title="Webhook">
        <LoadFailure message="Failed to load webhook" onRetry={() => void mutate()} />
      </Screen>
    );
  }
  if (!hook) {
    return (
      <Screen title="Loading...">
        <ListPlaceholder />
      </Screen>
    );
  }

  const test = async () => {
    setTesting(true);
    try {
      await sendTestEvent(hook.id);
      // One toast per webhook: sending again replaces it instead of stacking copies.
      toast.success("Test event sent", { id: `webhook-test-${hook.id}` });
    } catch (err) {
      toast.error(err instanceof Error && err.message ? err.message : "Failed to send test event", {
        id: `webhook-test-${hook.id}`,
      });
    } finally {
      setTesting(false);
      void mutateKey(statsKey(hook.id));
      void mutateKey((key) => typeof key === "string" && key.startsWith(`${webhookKey(hook.id)}/deliveries`));
    }
  };

  const remove = async () => {
    try {
      await deleteWebhook(hook.id);
      toast.success("Webhook deleted");
      void mutateKey(WEBHOOKS_KEY);
      router.push("/automation/webhooks");
    } catch (err) {
      toast.error(err instanceof Error && err.message ? err.message : "Failed to delete webhook");
    }
  };

  const title = hook.name || hook.url;
  const list = deliveries.data?.data ?? [];
  return (
    <Screen title={title} heading={title}>
      <AppLink
        href="/automation/webhooks"
        className="-mt-4 mb-4 inline-flex items-center gap-1 text-sm text-muted hover:text-ink"
      >
        <ArrowLeft className="size-4" aria-hidden /> Webhooks
      </AppLink>
      <section aria-label="Webhook" className="mb-6 space-y-3 rounded-2xl border border-line p-4">
        <dl className="grid gap-2 text-sm sm:grid-cols-[8rem_1fr]">
          <dt className="text-muted">Endpoint</dt>
          <dd className="break-all font-mono text-xs leading-5">{hook.url}</dd>
          <dt className="text-muted">Events</dt>
          <dd>{hook.events.map(eventLabel).join(", ")}</dd>
          <dt className="text-muted">Status</dt>
          <dd>
            <WebhookStatusBadge hook={hook} />
          </dd>
        </dl>
        <div className="flex flex-wrap gap-2 pt-2">
          <Button onClick={() => void test()} disabled={testing || !hook.is_active} aria-busy={testing || undefined}>
            Send test event
          </Button>
          <Button variant="secondary" onClick={() => setEditing(true)}>
            Edit
          </Button>
          <Button variant="secondary" onClick={() => void setWebhookActive(hook, !hook.is_active)}>
            {hook.is_active ? "Pause" : "Resume"}
          </Button>
          <Button
            variant="secondary"
            className="text-danger"
            onClick={() => identity.guard(() => void remove(), "Please verify your identity to delete this webhook.")}
          >
            Delete webhook
          </Button>
        </div>
      </section>

      <section aria-labelledby="webhook-stats" className="mb-6">
        <h2 id="webhook-stats" className="mb-3 text-lg font-semibold">
          Statistics
        </h2>
        <Stats stats={stats} />
      </section>

      <section aria-labelledby="webhook-log">
        <div className="mb-3 flex flex-wrap items-center gap-3">
          <h2 id="webhook-log" className="mr-auto text-lg font-semibold">
            Event log
          </h2>
          <LogFilter
            label="Status"
            value={status}
            onChange={setStatus}
            options={Object.entries(DELIVERY_STATUS_LABELS).map(([value, label]) => ({ value, label }))}
          />
          <LogFilter
            label="Event"
            value={eventType}
            onChange={setEventType}
            options={[...WEBHOOK_EVENTS, { type: "webhook.test", label: eventLabel("webhook.test") }].map((e) => ({
              value: e.type,
              label: e.label,
            }))}
          />
        </div>
        {deliveries.error && !deliveries.data ? (
          <LoadFailure message="Failed to load deliveries" onRetry={() => void deliveries.mutate()} />
        ) : !deliveries.data ? (
          <ListPlaceholder />
        ) : list.length === 0 ? (
          <p className="rounded-2xl border border-dashed border-line px-4 py-8 text-center text-sm text-muted">
            {filtered ? "No deliveries matching these filters." : "Deliveries will appear here when your events fire."}
          </p>
        ) : (
          <ul aria-label="Deliveries" className="divide-y divide-line rounded-2xl border border-line">
            {list.map((d) => (
              <DeliveryRow key={d.id} hook={hook} delivery={d} />
            ))}
          </ul>
        )}
      </section>
      <WebhookFormDialog open={editing} onOpenChange={setEditing} webhook={hook} />
      {identity.dialog}
    </Screen>
  );
}
