import { createServer, type Server } from "node:http";
import { gzipSync } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { FeedFetcher, type FetchNetwork } from "./fetcher.js";

const OWN = "http://127.0.0.1:39880";
const VETTED = "127.0.0.2";

/** A server on one loopback address that answers from a table of paths and counts its requests. */
async function serveOn(address: string, routes: Record<string, (res: import("node:http").ServerResponse) => void>) {
  const hits: string[] = [];
  const headers: import("node:http").IncomingHttpHeaders[] = [];
  const server: Server = createServer((req, res) => {
    hits.push(req.url ?? "");
    headers.push(req.headers);
    req.resume();
    const route = routes[req.url ?? ""];
    if (route) route(res);
    else res.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, address, resolve));
  return { server, hits, headers, port: (server.address() as { port: number }).port };
}

let origin: Awaited<ReturnType<typeof serveOn>>;
let trap: Awaited<ReturnType<typeof serveOn>>;
const localRequests: string[] = [];
const resolutions: string[] = [];

/** Only 127.0.0.2 counts as public here; names under .invalid resolve as the table says. */
const network: FetchNetwork = {
  async resolve(host) {
    resolutions.push(host);
    const answers: Record<string, string[]> = { "feeds.invalid": [VETTED], "rebound.invalid": ["127.0.0.1"] };
    if (!answers[host]) throw new Error("no such host");
    return answers[host];
  },
  isBlocked: (address) => address !== VETTED,
};

const fetcher = new FeedFetcher(
  [OWN],
  [],
  async (req) => {
    localRequests.push(new URL(req.url).pathname);
    return new Response("<rss/>", { headers: { "content-type": "application/rss+xml" } });
  },
  network,
);

const redirectTo = (location: () => string) => (res: import("node:http").ServerResponse) =>
  res.writeHead(302, { location: location() }).end();

beforeAll(async () => {
  trap = await serveOn("127.0.0.1", { "/secret": (res) => res.end("secret") });
  origin = await serveOn(VETTED, {
    "/feed.xml": (res) => res.writeHead(200, { "content-type": "application/rss+xml" }).end("<rss>plain</rss>"),
    "/gzip.xml": (res) =>
      res.writeHead(200, { "content-type": "application/rss+xml", "content-encoding": "gzip" }).end(gzipSync("<rss>packed</rss>")),
    "/to-loopback": redirectTo(() => `http://127.0.0.1:${trap.port}/secret`),
    "/to-rebound": redirectTo(() => `http://rebound.invalid:${trap.port}/secret`),
    "/to-localhost": redirectTo(() => `http://localhost:${trap.port}/secret`),
    "/to-own-dev": redirectTo(() => `${OWN}/dev/mailbox?email=someone@example.test`),
    "/to-own-demo": redirectTo(() => `${OWN}/demo/feeds/gazette.xml`),
    "/hook": (res) => res.writeHead(204).end(),
    "/to-nowhere": redirectTo(() => "http://[::1"),
  });
});
afterAll(() => {
  origin.server.close();
  trap.server.close();
});

describe("feed fetcher connections", () => {
  it("connects to the address it vetted instead of resolving the name again", async () => {
    resolutions.length = 0;
    // The system resolver knows no "feeds.invalid": only the vetted address can be reached.
    const res = await fetcher.fetch(`http://feeds.invalid:${origin.port}/feed.xml`);
    expect(res.body).toBe("<rss>plain</rss>");
    expect(resolutions).toEqual(["feeds.invalid"]);
  });

  it("posts with the body's length, not chunked", async () => {
    const body = JSON.stringify({ type: "new_articles", title: "Grüße" });
    expect(await fetcher.post(`http://feeds.invalid:${origin.port}/hook`, body, { "content-type": "application/json" })).toBe(204);
    const sent = origin.headers.at(-1)!;
    expect(sent["content-length"]).toBe(String(Buffer.byteLength(body)));
    expect(sent["transfer-encoding"]).toBeUndefined();
  });

  it("decodes a compressed answer", async () => {
    const res = await fetcher.fetch(`http://feeds.invalid:${origin.port}/gzip.xml`);
    expect(res.body).toBe("<rss>packed</rss>");
  });

  it.each([
    ["/to-loopback", "URL not allowed: private IP address"],
    ["/to-rebound", "URL not allowed: private IP address"],
    ["/to-localhost", "URL not allowed: localhost"],
    ["/to-own-dev", "URL not allowed: localhost"],
    ["/to-nowhere", "Invalid URL format"],
  ])("vets the redirect hop of %s afresh and refuses it", async (path, message) => {
    const before = { trap: trap.hits.length, local: localRequests.length };
    await expect(fetcher.fetch(`http://feeds.invalid:${origin.port}${path}`)).rejects.toThrow(message);
    expect(trap.hits.length).toBe(before.trap);
    expect(localRequests.length).toBe(before.local);
  });

  it("answers only the demo library of its own origin, in process", async () => {
    const res = await fetcher.fetch(`http://feeds.invalid:${origin.port}/to-own-demo`);
    expect(res.body).toBe("<rss/>");
    expect(localRequests.at(-1)).toBe("/demo/feeds/gazette.xml");
    await expect(fetcher.fetch(`${OWN}/dev/mailbox?email=someone@example.test`)).rejects.toThrow("URL not allowed: localhost");
    await expect(fetcher.fetch(`${OWN}/demonstration`)).rejects.toThrow("URL not allowed: localhost");
  });
});
