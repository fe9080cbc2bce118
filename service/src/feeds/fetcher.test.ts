import { createServer, type Server } from "node:http";
import { gzipSync } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { NetworkInterfaceInfo } from "node:os";
import { FeedFetcher, isPrivateAddress, systemNetwork, type FetchNetwork } from "./fetcher.js";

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

describe("fetcher address rules", () => {
  it.each([
    // Transition ranges that lead back to private networks or this host.
    ["2002:7f00:1::1", "6to4 of 127.0.0.1"],
    ["2002:808:808::1", "6to4 of a public address"],
    ["2001:0:4136:e378::1", "Teredo"],
    ["64:ff9b:1::a00:1", "local-use NAT64"],
    ["64:ff9b:1::808:808", "local-use NAT64 of a public address"],
    ["64:ff9b::7f00:1", "well-known NAT64 of loopback"],
    ["64:ff9b::10.0.0.1", "well-known NAT64 of a private address"],
    ["64:ff9b::a9fe:a9fe", "well-known NAT64 of the link-local metadata address"],
    ["::ffff:127.0.0.1", "IPv4-mapped loopback"],
    ["::ffff:a00:1", "IPv4-mapped private, hex spelling"],
    ["::127.0.0.1", "IPv4-compatible loopback"],
    ["::808:808", "IPv4-compatible public"],
    ["fec0::1", "site-local"],
    ["100::1", "discard-only"],
    ["2001:db8::1", "documentation"],
    ["192.0.2.1", "documentation"],
    ["255.255.255.255", "broadcast"],
    ["198.18.0.1", "benchmarking"],
    ["fe80::1%eth0", "link-local with a zone"],
    ["not-an-address", "not an address"],
  ])("refuses %s (%s)", (address) => {
    expect(isPrivateAddress(address)).toBe(true);
  });

  it.each([
    ["8.8.8.8"],
    ["2606:4700::1111"],
    ["64:ff9b::808:808"],
    ["::ffff:8.8.8.8"],
  ])("lets the public address %s through", (address) => {
    expect(isPrivateAddress(address)).toBe(false);
  });

  it("refuses this machine's own public addresses, read afresh for every check", () => {
    const iface = (address: string, family: "IPv4" | "IPv6") =>
      ({ address, family, netmask: "", mac: "00:00:00:00:00:00", internal: false, cidr: null }) as NetworkInterfaceInfo;
    let interfaces: Record<string, NetworkInterfaceInfo[]> = { eth0: [iface("93.184.216.34", "IPv4"), iface("2a01:4f8:1:2::3", "IPv6")] };
    const net = systemNetwork(() => interfaces);
    expect(net.isBlocked("93.184.216.34")).toBe(true);
    expect(net.isBlocked("::ffff:93.184.216.34")).toBe(true);
    expect(net.isBlocked("2a01:4f8:1:2:0:0:0:3")).toBe(true);
    expect(net.isBlocked("93.184.216.35")).toBe(false);
    // An address the host gains later is refused from then on; one it gave up is not.
    interfaces = { eth0: [iface("93.184.216.35", "IPv4")] };
    expect(net.isBlocked("93.184.216.35")).toBe(true);
    expect(net.isBlocked("93.184.216.34")).toBe(false);
  });
});
