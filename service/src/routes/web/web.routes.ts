import { existsSync, readFileSync, statSync } from "node:fs";
import { join, relative, resolve, sep } from "node:path";
import { Hono } from "hono";
import { contentTypeFor, FLIGHT_CONTENT_TYPE } from "../../../../contract/content-types.mjs";
import type { Services } from "../../lib/context.js";
import { errorBody } from "../../lib/errors.js";
import { decodeKey } from "../../lib/url-key.js";

/** Percent-decoding that keeps invalid escapes literally and never fails. */
export function percentDecodePath(path: string): string {
  const bytes: number[] = [];
  const src = Buffer.from(path, "utf8");
  for (let i = 0; i < src.length; i++) {
    if (src[i] === 0x25 && i + 2 < src.length) {
      const hex = String.fromCharCode(src[i + 1], src[i + 2]);
      if (/^\+?[0-9a-fA-F]{1,2}$/.test(hex)) {
        bytes.push(parseInt(hex, 16));
        i += 2;
        continue;
      }
    }
    bytes.push(src[i]);
  }
  return Buffer.from(bytes).toString("utf8");
}

/** Addresses of the service itself; an unknown one there is an API 404, never the start page. */
const API_PREFIXES = ["/v1", "/api", "/notifications", "/dev", "/demo", "/unfurl", "/health", "/images", "/opml-exports"];

export type Resolution = { kind: "redirect"; location: string } | { kind: "file"; file: string; type: string } | { kind: "missing" };

/**
 * Maps an address to a file of the exported site exactly as the desktop program's local server
 * does: documents as "<route>.html", payloads as "<route>.txt" for requests with the RSC header,
 * the second path component replaced by "__shell__" for dynamic routes, the start page otherwise.
 */
export function resolveWebPath(rawPath: string, flight: boolean, exists: (name: string) => boolean): Resolution {
  const path = rawPath || "/";
  if (!flight && path.length > 3 && path.endsWith(".txt")) return { kind: "redirect", location: path.slice(0, -4) };
  const decoded = percentDecodePath(path);
  let rest = decoded.endsWith(".txt") ? decoded.slice(0, -4) : decoded;
  rest = rest.replace(/\/+$/, "").replace(/^\/+/, "");
  const segments = rest.split("/").filter(Boolean);
  const ext = flight ? "txt" : "html";
  const lookup = (segs: string[]): string | null => {
    if (segs.length === 0) return exists(`index.${ext}`) ? `index.${ext}` : null;
    const base = segs.join("/");
    if (segs[segs.length - 1].includes(".")) return exists(base) ? base : null;
    if (exists(`${base}.${ext}`)) return `${base}.${ext}`;
    return exists(`${base}/index.${ext}`) ? `${base}/index.${ext}` : null;
  };
  let found = lookup(segments);
  if (!found && segments.length >= 2) found = lookup([segments[0], "__shell__", ...segments.slice(2)]);
  if (!found && exists(`index.${ext}`)) found = `index.${ext}`;
  if (!found) return { kind: "missing" };
  return { kind: "file", file: found, type: flight ? FLIGHT_CONTENT_TYPE : contentTypeFor(decoded) };
}

/**
 * Browser mode: the exported web app on the service's own origin, so the product also works in a
 * plain browser (with cookies instead of the bearer token), plus the image relay a browser uses.
 */
export function webRoutes({ settings, fetcher }: Services) {
  const app = new Hono();
  const root = resolve(settings.webOut);

  app.get("/images/:key", async (c) => {
    const url = decodeKey(c.req.param("key"));
    if (!url) return c.json(errorBody("NOT_FOUND", "Image not found"), 404);
    try {
      const res = await fetcher.fetch(url);
      if (res.status >= 400 || !/^image\//i.test(res.contentType)) return c.json(errorBody("NOT_FOUND", "Image not found"), 404);
      return c.body(new Uint8Array(res.bytes), 200, { "content-type": res.contentType, "cache-control": "public, max-age=86400" });
    } catch {
      return c.json(errorBody("BAD_GATEWAY", "Image could not be fetched"), 502);
    }
  });

  const exists = (name: string) => {
    const full = resolve(root, name);
    // Never read outside the bundle, whatever ".." the decoded address held.
    if (relative(root, full).startsWith("..") || !full.startsWith(root + sep)) return false;
    try {
      return statSync(full).isFile();
    } catch {
      return false;
    }
  };

  app.on(["GET", "HEAD"], "*", (c) => {
    if (API_PREFIXES.some((p) => c.req.path === p || c.req.path.startsWith(`${p}/`)) || !existsSync(join(root, "index.html"))) {
      return c.json(errorBody("NOT_FOUND", `No route for ${c.req.method} ${c.req.path}`, "The web bundle has not been built (web/out)"), 404);
    }
    const rawPath = new URL(c.req.url).pathname;
    const flight = c.req.header("rsc") !== undefined;
    const r = resolveWebPath(rawPath, flight, exists);
    if (r.kind === "redirect") return c.body(null, 301, { location: r.location });
    if (r.kind === "missing") return c.json(errorBody("NOT_FOUND", `No page at ${rawPath}`), 404);
    return c.body(new Uint8Array(readFileSync(join(root, r.file))), 200, { "content-type": r.type });
  });

  return app;
}
