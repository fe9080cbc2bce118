// A loopback web server for browser-mode tests: serves the exported bundle
// (web/out) with the same address-to-file rules as the desktop program's
// local server, and forwards the service's paths to the reference service so
// the page and its API share one origin, as on the service's web host.

import { createServer, request as httpRequest } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { contentTypeFor, FLIGHT_CONTENT_TYPE } from "../../../contract/content-types.mjs";

const PROXIED = ["/v1/", "/api/", "/dev/", "/health", "/notifications", "/unfurl/", "/images/", "/demo/", "/opml-exports/"];

async function load(root, name) {
  const full = path.join(root, name);
  if (!full.startsWith(root + path.sep)) return null;
  try {
    return await readFile(full);
  } catch {
    return null;
  }
}

async function resolveSegments(root, segments, ext) {
  if (segments.length === 0) return load(root, `index.${ext}`);
  const base = segments.join("/");
  if (segments[segments.length - 1].includes(".")) return load(root, base);
  return (await load(root, `${base}.${ext}`)) ?? (await load(root, `${base}/index.${ext}`));
}

/** Resolves one request the way the desktop program's static handler does. */
export async function resolveStatic(root, rawPath, flight) {
  if (!flight && rawPath.length > 3 && rawPath.endsWith(".txt")) {
    return { status: 301, location: rawPath.slice(0, -4) };
  }
  let decoded;
  try {
    decoded = decodeURIComponent(rawPath);
  } catch {
    decoded = rawPath;
  }
  let trimmed = decoded.endsWith(".txt") ? decoded.slice(0, -4) : decoded;
  trimmed = trimmed.replace(/\/+$/, "").replace(/^\/+/, "");
  const segments = trimmed.split("/").filter((s) => s !== "");
  const ext = flight ? "txt" : "html";
  let body = await resolveSegments(root, segments, ext);
  if (!body && segments.length >= 2) {
    const shell = [...segments];
    shell[1] = "__shell__";
    body = await resolveSegments(root, shell, ext);
  }
  if (!body) body = await load(root, `index.${ext}`);
  if (!body) return { status: 404, body: Buffer.from("not found"), type: "text/plain; charset=utf-8" };
  return { status: 200, body, type: flight ? FLIGHT_CONTENT_TYPE : contentTypeFor(decoded) };
}

/**
 * Starts the server on an ephemeral loopback port. `serviceOrigin` is where
 * the service's paths go; requests whose Origin is this server's are passed on
 * with the service's own origin, which the service trusts.
 */
export function startStaticServer({ root, servicePort, port: wantedPort = 0 }) {
  const absoluteRoot = path.resolve(root);
  let ownOrigin = "";
  const serviceOrigin = `http://127.0.0.1:${servicePort}`;

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const origin = req.headers.origin;
    if (PROXIED.some((prefix) => url.pathname === prefix.replace(/\/$/, "") || url.pathname.startsWith(prefix))) {
      // Requests the browser thinks go to the compiled-in service address are
      // cross-origin for the page; answer their preflight and label the answer.
      const cors = origin === ownOrigin
        ? {
            "access-control-allow-origin": origin,
            "access-control-allow-credentials": "true",
            "access-control-expose-headers": "set-auth-token, retry-after, x-retry-after",
          }
        : {};
      if (req.method === "OPTIONS") {
        res.writeHead(204, {
          ...cors,
          "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
          "access-control-allow-headers": req.headers["access-control-request-headers"] ?? "*",
          "access-control-max-age": "600",
        });
        res.end();
        return;
      }
      const headers = { ...req.headers, host: `127.0.0.1:${servicePort}` };
      if (origin === ownOrigin) headers.origin = serviceOrigin;
      delete headers.referer;
      const upstream = httpRequest({ host: "127.0.0.1", port: servicePort, method: req.method, path: url.pathname + url.search, headers }, (answer) => {
        const out = { ...answer.headers };
        for (const name of Object.keys(out)) if (name.startsWith("access-control-")) delete out[name];
        res.writeHead(answer.statusCode ?? 502, { ...out, ...cors });
        answer.pipe(res);
      });
      upstream.on("error", () => {
        res.writeHead(502);
        res.end();
      });
      req.pipe(upstream);
      return;
    }

    const flight = req.headers.rsc === "1";
    const answer = await resolveStatic(absoluteRoot, url.pathname, flight);
    if (answer.status === 301) {
      res.writeHead(301, { location: answer.location });
      res.end();
      return;
    }
    res.writeHead(answer.status, { "content-type": answer.type });
    res.end(req.method === "HEAD" ? undefined : answer.body);
  });

  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(wantedPort, "127.0.0.1", () => {
      const { port } = server.address();
      ownOrigin = `http://127.0.0.1:${port}`;
      resolve({
        origin: ownOrigin,
        port,
        close: () =>
          new Promise((done) => {
            server.closeAllConnections();
            server.close(() => done());
          }),
      });
    });
  });
}
