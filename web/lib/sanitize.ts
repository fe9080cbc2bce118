// Every piece of HTML that comes from outside (article bodies, summaries,
// newsletter issues, social posts) passes through here before it reaches the
// DOM. Besides scripts and handlers, it takes out whatever would make the page
// talk to a remote host by itself: images load only through the image relay,
// tracking pixels are dropped, links lose their tracking parameters and open
// outside the program, and nothing can submit, embed or redirect.

import DOMPurify, { type Config, type DOMPurify as Purifier } from "dompurify";
import { imageRelayUrl } from "./image-relay";
import { resolveAddress as resolve, safeLinkAddress } from "./link-address";
import { isTrackingImage, withoutTrackingParams } from "./trackers";

export interface SanitizeOptions {
  /** The address the content belongs to; relative links and images resolve against it. */
  baseUrl?: string | null;
  /** Chooses the relay path; defaults to asking the bridge. */
  inShell?: boolean;
}

const FORBID_TAGS = [
  "script",
  "style",
  "template",
  "noscript",
  "iframe",
  "frame",
  "frameset",
  "object",
  "embed",
  "applet",
  "form",
  "input",
  "button",
  "textarea",
  "select",
  "option",
  "meta",
  "link",
  "base",
  "video",
  "audio",
  "source",
  "track",
  "dialog",
  "portal",
];

/** Attributes that load, submit or ping. */
const LOADING_ATTR = [
  "srcset",
  "sizes",
  "background",
  "poster",
  "ping",
  "action",
  "formaction",
  "usemap",
  "longdesc",
  "target",
];
/** Attributes that style or name things: harmless inside a newsletter's own frame, not in the page. */
const FORBID_ATTR = ["style", "class", "id", "name", ...LOADING_ATTR];

export { safeLinkAddress };

/** The relay address of an image worth showing, or null for a tracker or an unusable address. */
function relayedImage(element: Element, options: SanitizeOptions): string | null {
  const url = resolve(element.getAttribute("src"), options.baseUrl);
  if (!url || (url.protocol !== "http:" && url.protocol !== "https:")) return null;
  const clean = withoutTrackingParams(url.href);
  const style = imageStyles.get(element) ?? null;
  if (isTrackingImage(clean, element.getAttribute("width"), element.getAttribute("height"), style)) return null;
  return imageRelayUrl(clean, options.inShell);
}

/** Rewrites links and images after DOMPurify has cleaned an element's attributes. */
function rewriteElement(element: Element, options: SanitizeOptions): void {
  const tag = element.tagName.toLowerCase();
  if (tag === "img") {
    const relayed = relayedImage(element, options);
    if (!relayed) {
      element.remove();
      return;
    }
    element.setAttribute("src", relayed);
    element.setAttribute("loading", "lazy");
    element.setAttribute("decoding", "async");
    element.setAttribute("referrerpolicy", "no-referrer");
    return;
  }
  if (element.hasAttribute("href")) {
    const link = tag === "a" ? safeLinkAddress(element.getAttribute("href"), options.baseUrl) : null;
    if (link) {
      element.setAttribute("href", link);
      element.setAttribute("target", "_blank");
      element.setAttribute("rel", "noopener noreferrer");
    } else {
      element.removeAttribute("href");
    }
  }
  for (const name of ["src", "xlink:href", "cite", "data"]) {
    if (element.hasAttribute(name)) element.removeAttribute(name);
  }
}

// One private DOMPurify instance per kind of content, so that the hooks of
// one never run for the other (and never for anybody else's use of the
// library). Built on first use: there is no window while the pages are
// rendered at build time.
let purifier: Purifier | null = null;
/**
 * Each image's inline style as it came, read before DOMPurify drops styles
 * from articles: a pixel may be tiny or hidden only through its style.
 */
let imageStyles = new WeakMap<Element, string>();
let activeOptions: SanitizeOptions = {};
let activeCss: ((css: string) => string | null) | null = null;

function instance(): Purifier {
  if (purifier) return purifier;
  const p = DOMPurify(window);
  p.addHook("beforeSanitizeAttributes", (node) => {
    const style = node.nodeType === 1 && (node as Element).tagName === "IMG" && (node as Element).getAttribute("style");
    if (style) imageStyles.set(node as Element, style);
  });
  p.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeType !== 1) return;
    const element = node as Element;
    if (activeCss) {
      const style = element.getAttribute("style");
      if (style !== null) {
        const cleaned = activeCss(style);
        if (cleaned) element.setAttribute("style", cleaned);
        else element.removeAttribute("style");
      }
    }
    rewriteElement(element, activeOptions);
  });
  p.addHook("uponSanitizeElement", (node, data) => {
    if (activeCss && data.tagName === "style" && node.textContent !== null) {
      const cleaned = activeCss(node.textContent);
      node.textContent = cleaned ?? "";
    }
  });
  purifier = p;
  return p;
}

function run(
  html: string,
  config: Config,
  options: SanitizeOptions,
  css: ((text: string) => string | null) | null,
): string {
  const p = instance();
  activeOptions = options;
  activeCss = css;
  try {
    return String(p.sanitize(html, { ...config, RETURN_TRUSTED_TYPE: false }));
  } finally {
    activeOptions = {};
    activeCss = null;
    imageStyles = new WeakMap();
  }
}

/** Article bodies, summaries and posts: HTML only (no SVG or MathML), no styling of their own. */
export function sanitizeHtml(html: string, options: SanitizeOptions = {}): string {
  if (typeof window === "undefined") return "";
  return run(html, { USE_PROFILES: { html: true }, FORBID_TAGS, FORBID_ATTR, ALLOW_DATA_ATTR: false }, options, null);
}

const CSS_URL = /url\(\s*(['"]?)([^'"()]*)\1\s*\)/gi;
/** Anything that could still load after url() has been rewritten, or hide a load behind an escape. */
const CSS_LOADS = /\\|@import|image-set|image\(|cross-fade|element\(|expression|javascript:|-moz-binding|behavior\s*:/i;

/**
 * A newsletter's CSS with every url() sent through the image relay; null when
 * something in it could load remote content another way.
 */
export function cleanNewsletterCss(css: string, options: SanitizeOptions = {}): string | null {
  let unsafe = false;
  const rewritten = css.replace(CSS_URL, (_match, _quote, address: string) => {
    const url = resolve(address, options.baseUrl);
    const relayed =
      url && (url.protocol === "http:" || url.protocol === "https:")
        ? imageRelayUrl(withoutTrackingParams(url.href), options.inShell)
        : null;
    if (!relayed) return "none";
    if (/[()'"\s]/.test(relayed)) unsafe = true;
    return `url("${relayed}")`;
  });
  if (
    unsafe ||
    CSS_LOADS.test(rewritten) ||
    /url\s*\(/i.test(rewritten.replace(/url\("\/(?:_image|images)\/[A-Za-z0-9_-]+"\)/g, ""))
  )
    return null;
  return rewritten;
}

const NEWSLETTER_FORBID_TAGS = FORBID_TAGS.filter((tag) => tag !== "style");
const NEWSLETTER_FORBID_ATTR = LOADING_ATTR;

/** The Content-Security-Policy of a newsletter frame: images through the relay, nothing else. */
export function newsletterPolicy(origin: string): string {
  return [
    "default-src 'none'",
    `img-src ${origin}/_image/ ${origin}/images/`,
    "style-src 'unsafe-inline'",
    "form-action 'none'",
    "base-uri 'none'",
    "navigate-to 'none'",
  ].join("; ");
}

/**
 * A newsletter issue as a complete document for a sandboxed frame: the
 * issue's own layout and styles kept (with their images relayed), everything
 * else as for articles, plus a policy that lets the frame load only relayed
 * images even if something slipped through.
 */
export function newsletterDocument(html: string, options: SanitizeOptions & { origin: string }): string {
  if (typeof window === "undefined") return "";
  const body = run(
    html,
    {
      USE_PROFILES: { html: true },
      FORBID_TAGS: NEWSLETTER_FORBID_TAGS,
      FORBID_ATTR: NEWSLETTER_FORBID_ATTR,
      ALLOW_DATA_ATTR: false,
      FORCE_BODY: true,
    },
    options,
    (css) => cleanNewsletterCss(css, options),
  );
  const policy = newsletterPolicy(options.origin).replace(/"/g, "&quot;");
  return (
    `<!doctype html><html><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="${policy}">` +
    `<meta name="referrer" content="no-referrer">` +
    `<style>body{margin:0;padding:16px;font-family:system-ui,sans-serif;overflow-wrap:anywhere}img{max-width:100%;height:auto}</style>` +
    `</head><body>${body}</body></html>`
  );
}
