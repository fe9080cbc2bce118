// What the page does with each alert the shell's stream delivers. The
// handlers get every outside effect through `AlertContext`, so the table can
// be exercised without React, the cache or the bridge.

export interface ToastAction {
  label: string;
  onClick(): void;
}

export interface AlertContext {
  toast: {
    success(message: string, options?: { action?: ToastAction }): void;
    error(message: string, options?: { action?: ToastAction }): void;
    warning(message: string, options?: { action?: ToastAction }): void;
    info(message: string): void;
  };
  /** Refetches every cached response whose key matches. */
  revalidate(match: (key: string) => boolean): void;
  reloadSidebar(): void;
  navigate(path: string): void;
  addUnread(subscriptionId: string, count: number, lastUpdate: string | null): void;
  setImportProgress(importId: string, progress: Record<string, unknown>): void;
  clearImportProgress(importId: string): void;
  downloadOpml(filename: string, url: string): void;
  now(): Date;
}

type Payload = Record<string, unknown>;
type Handler = (payload: Payload, ctx: AlertContext) => void;

function str(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

function num(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

const isItemList = (key: string) => key.startsWith("/items?") || key === "/items" || key.startsWith("$inf$/items?");
const isLibraryList = (key: string) =>
  ["/subscriptions", "/folders"].some(
    (path) => key === path || key.startsWith(`${path}?`) || key.startsWith(`${path}/`),
  );

/**
 * The library gained or lost subscriptions (a subscribe, an import, its
 * rollback, the demo's shows): every open screen that lists them asks again —
 * the sidebar, the organization tables, and the item and episode lists.
 */
function libraryChanged(ctx: AlertContext): void {
  ctx.reloadSidebar();
  ctx.revalidate(isLibraryList);
  ctx.revalidate(isItemList);
}
const isImportList = (key: string) => key.startsWith("/opml?") || key === "/opml";

/** The file name of an exported subscription list. */
export function opmlFileName(filename: unknown, now: Date): string {
  const given = str(filename);
  if (given) return given;
  // The date as UTC has it; a date library here would load with every page.
  return `feeds-${now.toISOString().slice(0, 10)}.opml`;
}

export const ALERT_HANDLERS: Record<string, Handler> = {
  new_articles(payload, ctx) {
    ctx.toast.info("New content available");
    for (const [id, entry] of Object.entries(payload)) {
      const record = (entry ?? {}) as Payload;
      ctx.addUnread(id, num(record.count), str(record.last_update) ?? null);
    }
  },
  discovery_subscription_success(payload, ctx) {
    ctx.toast.success(`Subscribed to ${str(payload.feed_title) ?? str(payload.feed_url) ?? ""}`);
    // The new feed's items are stored with the subscription: the lists show them now.
    libraryChanged(ctx);
  },
  discovery_already_subscribed(payload, ctx) {
    if (payload.action === "moved") {
      ctx.toast.success(`${str(payload.feed_title) ?? "Feed"} moved to folder`);
    } else {
      ctx.toast.info(`Already subscribed to ${str(payload.feed_title) ?? str(payload.feed_url) ?? ""}`);
    }
    if (payload.action === "moved") libraryChanged(ctx);
    else ctx.reloadSidebar();
  },
  discovery_no_feeds(payload, ctx) {
    ctx.toast.error(str(payload.message) ?? "No feeds found at this URL");
  },
  discovery_subscription_failed(payload, ctx) {
    ctx.toast.error(str(payload.message) ?? "Failed to subscribe to feed");
  },
  opml_export_complete(payload, ctx) {
    const url = str(payload.download_url);
    if (!url) {
      ctx.toast.error("Failed to download OPML file");
      return;
    }
    ctx.downloadOpml(opmlFileName(payload.filename, ctx.now()), url);
  },
  opml_export_failed(payload, ctx) {
    ctx.toast.error(str(payload.message) ?? "OPML export failed");
  },
  opml_import_progress(payload, ctx) {
    const id = str(payload.import_id);
    if (id) ctx.setImportProgress(id, payload);
  },
  opml_import_complete(payload, ctx) {
    const id = str(payload.import_id);
    if (id) {
      ctx.clearImportProgress(id);
      ctx.revalidate((key) => key === `/opml/status/${id}`);
    }
    const imported = num(payload.imported_feeds);
    const failed = num(payload.failed_feeds);
    const duplicates = num(payload.duplicate_feeds);
    const action = id ? { label: "View", onClick: () => ctx.navigate(`/imports/${id}`) } : undefined;
    if (failed > 0) {
      ctx.toast.warning(`Import complete: ${imported} imported, ${failed} failed, ${duplicates} duplicates`, {
        action,
      });
    } else {
      const suffix = duplicates > 0 ? ` (${duplicates} duplicates skipped)` : "";
      ctx.toast.success(`Import complete: ${imported} feeds imported${suffix}`, { action });
    }
    libraryChanged(ctx);
    ctx.revalidate(isImportList);
  },
  opml_import_failed(payload, ctx) {
    const id = str(payload.import_id);
    if (id) {
      ctx.clearImportProgress(id);
      ctx.revalidate((key) => key === `/opml/status/${id}`);
    }
    const action = id ? { label: "View", onClick: () => ctx.navigate(`/imports/${id}`) } : undefined;
    ctx.toast.error(str(payload.message) ?? "OPML import failed", { action });
    // Feeds added before the failure stay subscribed.
    libraryChanged(ctx);
    ctx.revalidate(isImportList);
  },
  opml_rollback_complete(_payload, ctx) {
    libraryChanged(ctx);
    ctx.revalidate(isImportList);
  },
  feed_moved(payload, ctx) {
    // The service already follows the new address; the reader is told once,
    // and the subscription keeps a notice until it is dismissed.
    const to = str(payload.to);
    ctx.toast.info(
      `${str(payload.title) ?? "A feed"} moved${to ? ` to ${to}` : ""}. It is followed at its new address.`,
    );
    ctx.reloadSidebar();
    ctx.revalidate((key) => key.startsWith("/subscriptions?") || key.startsWith("/search/feeds?"));
  },
  queue_updated(_payload, ctx) {
    ctx.revalidate((key) => key === "/playback-queue");
  },
  subscribe_backfill_complete(_payload, ctx) {
    libraryChanged(ctx);
  },
  translation_ready(payload, ctx) {
    const id = str(payload.article_id);
    if (id) ctx.revalidate((key) => key.startsWith(`/items/${id}/translation`));
  },
  translation_failed(payload, ctx) {
    const id = str(payload.article_id);
    if (id) ctx.revalidate((key) => key.startsWith(`/items/${id}/translation`));
  },
  tts_ready(payload, ctx) {
    const id = str(payload.article_id);
    if (!id) return;
    ctx.revalidate((key) => key === `/items/${id}/tts` || key.startsWith(`/items/${id}/tts?target=`));
    ctx.revalidate((key) => key === "/playback-queue");
  },
  tts_failed(payload, ctx) {
    const id = str(payload.article_id);
    if (id) ctx.revalidate((key) => key === `/items/${id}/tts` || key.startsWith(`/items/${id}/tts?target=`));
  },
  webhook_delivery_update(payload, ctx) {
    const id = str(payload.webhook_id);
    if (id)
      ctx.revalidate((key) => key.startsWith(`/webhooks/${id}/stats`) || key.startsWith(`/webhooks/${id}/deliveries`));
  },
  webhook_disabled(payload, ctx) {
    ctx.toast.warning("Webhook disabled after repeated delivery failures");
    const id = str(payload.webhook_id);
    ctx.revalidate((key) => key === "/webhooks" || (id !== undefined && key === `/webhooks/${id}`));
  },
  error(payload, ctx) {
    ctx.toast.error(`Connection error: ${str(payload.message) ?? ""}`);
  },
};

export interface AlertRecord {
  name: string;
  payload: unknown;
}

/**
 * Handles one poll answer in order. Returns whether polling must stop (an
 * "sse_stopped" record was in the batch; the other records still count).
 */
export function processAlertBatch(batch: readonly AlertRecord[], ctx: AlertContext, onConnected: () => void): boolean {
  let stop = false;
  for (const record of batch) {
    if (record?.name === "sse_stopped") {
      stop = true;
      continue;
    }
    onConnected();
    const handler = Object.hasOwn(ALERT_HANDLERS, record?.name) ? ALERT_HANDLERS[record.name] : undefined;
    if (!handler) continue;
    try {
      const payload = typeof record.payload === "object" && record.payload !== null ? (record.payload as Payload) : {};
      handler(payload, ctx);
    } catch (error) {
      console.error("alert handler failed:", record.name, error);
    }
  }
  return stop;
}
