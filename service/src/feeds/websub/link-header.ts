import LinkHeader from "http-link-header";
import { fromLinks, NONE, type HubLinks } from "./announce.js";

/**
 * The hub and self links of an answer's headers. Read on the event loop, apart from the document's
 * links: the worker threads that read documents need no header parser.
 */

/** The hub and self links of an HTTP `Link` header; a header that does not parse names none. */
export function headerHubLinks(header: string | null | undefined, base: string): HubLinks {
  if (!header) return NONE;
  try {
    return fromLinks(LinkHeader.parse(header).refs.map((r) => ({ rel: r.rel, href: r.uri })), base);
  } catch {
    return NONE;
  }
}

