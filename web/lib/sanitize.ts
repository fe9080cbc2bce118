// Every piece of HTML that comes from outside (article bodies, summaries,
// newsletter issues) passes through here before it reaches the DOM.

import DOMPurify from "dompurify";

const FORBID_TAGS = ["style", "script", "iframe", "form", "input", "button", "textarea", "select", "object", "embed"];

/** The HTML with scripts, handlers, forms and embedded documents removed. */
export function sanitizeHtml(html: string): string {
  if (typeof window === "undefined") return "";
  return DOMPurify.sanitize(html, { FORBID_TAGS, FORBID_ATTR: ["style"], ALLOW_DATA_ATTR: false });
}
