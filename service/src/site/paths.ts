import { relative, resolve, sep } from "node:path";
import { statSync } from "node:fs";
import { contentTypeFor, FLIGHT_CONTENT_TYPE } from "../../../contract/content-types.mjs";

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

/** Whether `name` is a file of the bundle at `root`; never true outside it, whatever ".." it holds. */
export function bundleHasFile(root: string, name: string): boolean {
  const full = resolve(root, name);
  if (relative(root, full).startsWith("..") || !full.startsWith(root + sep)) return false;
  try {
    return statSync(full).isFile();
  } catch {
    return false;
  }
}
