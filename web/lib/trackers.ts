// What counts as tracking in remote content: query parameters that only tell
// the sender where a click came from, and images that exist only to report
// that a message was opened.

/** Click-tracking parameters besides the whole utm_* family. */
const TRACKING_PARAMS = new Set([
  "fbclid",
  "gclid",
  "dclid",
  "gbraid",
  "wbraid",
  "msclkid",
  "yclid",
  "igshid",
  "mc_cid",
  "mc_eid",
  "_hsenc",
  "_hsmi",
  "mkt_tok",
  "oly_anon_id",
  "oly_enc_id",
  "vero_id",
  "wickedid",
  "ck_subscriber_id",
]);

/** Hosts (and their sub-domains) whose images are open-tracking beacons. */
const TRACKING_HOSTS = [
  "google-analytics.com",
  "doubleclick.net",
  "pixel.wp.com",
  "stats.wordpress.com",
  "pixel.quantserve.com",
  "scorecardresearch.com",
  "bat.bing.com",
  "facebook.com",
  "list-manage.com",
  "mandrillapp.com",
  "sendgrid.net",
  "mailgun.org",
  "open.convertkit-mail.com",
  "beacon.krxd.net",
  "pixel.mailerlite.com",
  "ct.sendgrid.net",
  "tracking.tldrnewsletter.com",
];

/** Paths that report a message being opened, whatever the host. */
const TRACKING_PATHS = /\/(?:track|wf|e)\/open\b|\/open\.(?:gif|png|php)\b|\/pixel(?:\.gif|\.png)?$|\/beacon\b/i;

export function isTrackingParam(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.startsWith("utm_") || TRACKING_PARAMS.has(lower);
}

/** The address without its tracking parameters; anything that is not an absolute address comes back unchanged. */
export function withoutTrackingParams(address: string): string {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return address;
  }
  const names = [...new Set([...url.searchParams.keys()])].filter(isTrackingParam);
  if (names.length === 0) return url.href;
  for (const name of names) url.searchParams.delete(name);
  return url.href;
}

function onTrackingHost(host: string): boolean {
  const lower = host.toLowerCase();
  return TRACKING_HOSTS.some((h) => lower === h || lower.endsWith(`.${h}`));
}

/** A dimension attribute of at most one pixel ("0", "1", "1px"). */
function isTiny(dimension: string | null | undefined): boolean {
  if (dimension == null) return false;
  const match = /^\s*(\d+(?:\.\d+)?)\s*(?:px)?\s*(?:!important)?\s*$/i.exec(dimension);
  return match !== null && Number(match[1]) <= 1;
}

/** An inline style that makes an image one pixel (or less) in a direction, or never shows it. */
function isHiddenOrTinyStyle(style: string | null | undefined): boolean {
  if (!style) return false;
  const rules = new Map<string, string>();
  for (const rule of style.split(";")) {
    const colon = rule.indexOf(":");
    if (colon > 0)
      rules.set(
        rule.slice(0, colon).trim().toLowerCase(),
        rule
          .slice(colon + 1)
          .trim()
          .toLowerCase(),
      );
  }
  return (
    isTiny(rules.get("width")) ||
    isTiny(rules.get("height")) ||
    rules.get("display")?.startsWith("none") === true ||
    rules.get("visibility")?.startsWith("hidden") === true ||
    /^0(?:\.0*)?\s*(?:!important)?$/.test(rules.get("opacity") ?? "")
  );
}

/**
 * True for an image that is a tracking pixel: declared one pixel (or less)
 * in either direction by its attributes or its inline style, hidden by its
 * style, or served by a known tracking host or path.
 */
export function isTrackingImage(
  address: string,
  width?: string | null,
  height?: string | null,
  style?: string | null,
): boolean {
  if (isTiny(width) || isTiny(height) || isHiddenOrTinyStyle(style)) return true;
  try {
    const url = new URL(address);
    return onTrackingHost(url.hostname) || TRACKING_PATHS.test(url.pathname);
  } catch {
    return false;
  }
}
