// What the webhook form sends: the whole record when creating, only the
// changed fields when editing.

export interface WebhookFormValues {
  url: string;
  name: string;
  events: readonly string[];
}

export interface StoredWebhook {
  url: string;
  name: string | null;
  events: readonly string[];
}

export interface WebhookCreateBody {
  url: string;
  name?: string;
  events: string[];
}

export function createBody(form: WebhookFormValues): WebhookCreateBody {
  const name = form.name.trim();
  return { url: form.url.trim(), ...(name ? { name } : {}), events: [...form.events] };
}

function sameSet(a: readonly string[], b: readonly string[]): boolean {
  const left = new Set(a);
  const right = new Set(b);
  return left.size === right.size && [...left].every((x) => right.has(x));
}

/**
 * The fields that differ from the stored webhook; empty when nothing changed,
 * and then nothing is sent. A name cleared to blank is sent as null.
 */
export function editDiff(
  stored: StoredWebhook,
  form: WebhookFormValues,
): Partial<{ url: string; name: string | null; events: string[] }> {
  const diff: Partial<{ url: string; name: string | null; events: string[] }> = {};
  const url = form.url.trim();
  if (url !== stored.url) diff.url = url;
  const name = form.name.trim() || null;
  if (name !== (stored.name || null)) diff.name = name;
  if (!sameSet(stored.events, form.events)) diff.events = [...form.events];
  return diff;
}

/** Problems the form shows before sending; the service checks again. */
export function formProblem(form: WebhookFormValues): string | null {
  const url = form.url.trim();
  if (!url) return "Enter the endpoint URL";
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return "Enter a valid URL";
  }
  if (parsed.protocol !== "https:" && !isLoopback(parsed)) return "The endpoint must use HTTPS";
  if (url.length > 2048) return "The endpoint URL is too long";
  if (form.name.trim().length > 64) return "The name is too long (at most 64 characters)";
  if (form.events.length === 0) return "Choose at least one event";
  return null;
}

/** Plain HTTP is for receivers on this machine only (development, tests); the service decides. */
function isLoopback(url: URL): boolean {
  return (
    url.protocol === "http:" &&
    (url.hostname === "127.0.0.1" || url.hostname === "localhost" || url.hostname === "[::1]")
  );
}
