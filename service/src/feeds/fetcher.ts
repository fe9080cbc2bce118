import { lookup } from "node:dns/promises";
import { request as httpRequest, type IncomingMessage } from "node:http";
import { request as httpsRequest } from "node:https";
import { BlockList, isIP, type LookupFunction } from "node:net";
import { networkInterfaces } from "node:os";
import { Readable, type Transform } from "node:stream";
import { createBrotliDecompress, createGunzip, createInflate } from "node:zlib";
import ipaddr from "ipaddr.js";

/** Refusals of the fetcher; the message is what discovery and the feed error state show. */
export class FetchError extends Error {
  constructor(
    message: string,
    readonly status?: number,
    /** The system's error code behind a failed connection (ECONNREFUSED, CERT_HAS_EXPIRED, …). */
    readonly code?: string,
  ) {
    super(message);
  }
}

export interface FetchResult {
  status: number;
  url: string;
  contentType: string;
  body: string;
  bytes: Buffer;
  etag: string | null;
  lastModified: string | null;
  /** `Retry-After` as sent (seconds or an HTTP date), for a site that asks to be left alone a while. */
  retryAfter: string | null;
  /** The `Link` header as sent: where a feed's answer may name its hub and its own address. */
  link?: string | null;
  /**
   * Where the address now lives for good: the last hop reached through permanent redirects (301,
   * 308) only, from the first request on; null when the first answer was not such a redirect.
   */
  movedTo: string | null;
}

export interface FetchOptions {
  etag?: string | null;
  lastModified?: string | null;
}

/** Hands a request for one of the service's own addresses to the app itself, without a socket. */
export type LocalHandler = (req: Request) => Promise<Response>;

/** The NAT64 well-known prefix: it reaches the IPv4 address in its last 32 bits. */
const NAT64_WELL_KNOWN = ipaddr.parse("64:ff9b::");

/**
 * IPv4-compatible addresses (::/96, an old embedding some stacks still route to the IPv4 address).
 * Checked with Node's own parser: the range library reads "::a.b.c.d" as IPv4-mapped.
 */
const IPV4_COMPATIBLE = new BlockList();
IPV4_COMPATIBLE.addSubnet("::", 96, "ipv6");

/**
 * Whether an address is anything but an ordinary public one: private, loopback, link-local,
 * multicast, reserved, documentation, carrier-grade NAT, and every IPv6 transition range that can
 * lead back to such a network (6to4, Teredo, local-use NAT64, IPv4-compatible forms). Addresses
 * that only wrap an IPv4 address (IPv4-mapped, well-known NAT64) are judged by that address.
 */
export function isPrivateAddress(address: string): boolean {
  if (isIP(withoutZone(address)) === 0) return true;
  let parsed: ipaddr.IPv4 | ipaddr.IPv6;
  try {
    parsed = ipaddr.parse(withoutZone(address));
  } catch {
    return true;
  }
  if (parsed.kind() === "ipv6") {
    if (IPV4_COMPATIBLE.check(withoutZone(address), "ipv6")) return true;
    const v6 = parsed as ipaddr.IPv6;
    if (v6.isIPv4MappedAddress()) return isPrivateAddress(v6.toIPv4Address().toString());
    if (v6.match(NAT64_WELL_KNOWN, 96)) return isPrivateAddress(ipaddr.fromByteArray(v6.toByteArray().slice(12)).toString());
  }
  return parsed.range() !== "unicast";
}

/** Whether `address` is one of `own` (this machine's interface addresses), in any spelling. */
export function isOwnAddress(address: string, own: readonly string[]): boolean {
  const key = addressKey(address);
  return key !== null && own.some((a) => addressKey(a) === key);
}

/** One spelling per address: IPv4-mapped IPv6 as its IPv4 address, IPv6 in full, no zone. */
function addressKey(address: string): string | null {
  try {
    return ipaddr.process(withoutZone(address)).toNormalizedString();
  } catch {
    return null;
  }
}

const withoutZone = (address: string) => address.replace(/%.*$/, "");

/** This machine's interface addresses as they are now (interfaces come and go). */
function interfaceAddresses(read: typeof networkInterfaces): string[] {
  return Object.values(read()).flatMap((list) => (list ?? []).map((i) => i.address));
}

const MAX_BYTES = 5 * 1024 * 1024;
const MAX_REDIRECTS = 5;
export const TIMEOUT_MS = 15000;

/** How host names become addresses, and which addresses may not be contacted. */
export interface FetchNetwork {
  resolve(host: string): Promise<string[]>;
  isBlocked(address: string): boolean;
}

/**
 * The system resolver, and the address rules: no private or special range, and none of this
 * machine's own addresses, read afresh for every check, since a public address of this host
 * reaches its services as surely as loopback does.
 */
export function systemNetwork(readInterfaces: typeof networkInterfaces = networkInterfaces): FetchNetwork {
  return {
    resolve: async (host) => (await lookup(host, { all: true })).map((a) => a.address),
    isBlocked: (address) => isPrivateAddress(address) || isOwnAddress(address, interfaceAddresses(readInterfaces)),
  };
}

const SYSTEM_NETWORK = systemNetwork();

/** Paths of the service's own origin that fetching may reach: the demo library, nothing else. */
const OWN_FETCHABLE = /^\/demo(?:\/|$)/;

/**
 * Fetches feeds and pages for discovery and the refresher. It refuses addresses that resolve to a
 * private, loopback, link-local or other special network, or to this machine itself (so a user
 * cannot make the service probe its own host or its neighbours),
 * except the service's own demo library, answered in process, and origins explicitly allowed by the
 * settings. The connection goes to the very addresses that were vetted, and every redirect hop is
 * vetted afresh.
 */
export class FeedFetcher {
  constructor(
    private readonly ownOrigins: string[],
    private readonly allowOrigins: string[],
    private local: LocalHandler | null,
    private readonly network: FetchNetwork = SYSTEM_NETWORK,
  ) {}

  setLocal(local: LocalHandler) {
    this.local = local;
  }

  isOwn(url: URL) {
    return this.ownOrigins.includes(url.origin);
  }

  async fetch(address: string, opts: FetchOptions = {}): Promise<FetchResult> {
    let url = parseHttpUrl(address);
    let movedTo: string | null = null;
    let permanentSoFar = true;
    for (let hop = 0; hop <= MAX_REDIRECTS; hop++) {
      const headers = new Headers({
        "user-agent": "TarvineService/0.1 (+feed refresher)",
        accept: "application/rss+xml, application/atom+xml, application/feed+json, application/json, text/html;q=0.8, */*;q=0.5",
      });
      if (opts.etag) headers.set("if-none-match", opts.etag);
      if (opts.lastModified) headers.set("if-modified-since", opts.lastModified);
      const res = await this.send(url, headers);
      if (res.status >= 300 && res.status < 400 && res.status !== 304) {
        const loc = res.headers.get("location");
        await res.body?.cancel();
        if (!loc) throw new FetchError(`Redirect without location (status ${res.status})`, res.status);
        url = parseHttpUrl(URL.canParse(loc, url) ? new URL(loc, url).toString() : "");
        // A temporary hop anywhere in the chain makes everything after it temporary too.
        permanentSoFar &&= res.status === 301 || res.status === 308;
        if (permanentSoFar) movedTo = url.toString();
        continue;
      }
      const bytes = res.status === 304 ? Buffer.alloc(0) : await readLimited(res);
      return {
        status: res.status,
        url: url.toString(),
        contentType: res.headers.get("content-type") ?? "",
        body: bytes.toString("utf8"),
        bytes,
        etag: res.headers.get("etag"),
        lastModified: res.headers.get("last-modified"),
        retryAfter: res.headers.get("retry-after"),
        link: res.headers.get("link"),
        movedTo,
      };
    }
    throw new FetchError("TooManyRedirects");
  }

  /** One POST without redirects (webhook deliveries); same address rules as fetching. */
  async post(address: string, body: string, headers: Record<string, string>): Promise<number> {
    const url = parseHttpUrl(address);
    const res = await this.send(url, new Headers({ "user-agent": "TarvineService/0.1 (+webhooks)", ...headers }), { method: "POST", body });
    await res.body?.cancel();
    return res.status;
  }

  /** Whether an address may receive requests at all (before any is sent). */
  allowsPlainHttp(url: URL) {
    return this.isOwn(url) || this.allowOrigins.includes(url.origin);
  }

  private async send(url: URL, headers: Headers, init: { method?: string; body?: string } = {}): Promise<Response> {
    const signal = AbortSignal.timeout(TIMEOUT_MS);
    if (this.isOwn(url)) {
      // In process the request would pass for a loopback client (the development routes trust
      // those), so only the demo library is answered.
      if (!OWN_FETCHABLE.test(url.pathname)) throw new FetchError("URL not allowed: localhost");
      if (!this.local) throw new FetchError("Service unavailable");
      return this.local(new Request(url, { headers, signal, ...init }));
    }
    const pinned = this.allowOrigins.includes(url.origin) ? null : await this.vet(url);
    try {
      return await requestOnce(url, headers, init, signal, pinned);
    } catch (err) {
      if (signal.aborted) throw new FetchError("request timeout", undefined, "ETIMEDOUT");
      if (err instanceof FetchError) throw err;
      const code = (err as { code?: string }).code;
      throw new FetchError(code === "ECONNREFUSED" ? "connection refused" : `All connection attempts failed`, undefined, code);
    }
  }

  /** The addresses a request to `url` may connect to; refuses the URL when any is blocked. */
  private async vet(url: URL): Promise<string[]> {
    const host = url.hostname.replace(/^\[|\]$/g, "");
    if (host === "localhost" || host.endsWith(".localhost")) throw new FetchError("URL not allowed: localhost");
    let addresses: string[];
    if (isIP(host)) addresses = [host];
    else {
      try {
        addresses = await this.network.resolve(host);
      } catch {
        throw new FetchError("DNS lookup failed");
      }
    }
    if (addresses.length === 0 || addresses.some((a) => this.network.isBlocked(a))) {
      throw new FetchError("URL not allowed: private IP address");
    }
    return addresses;
  }
}

/**
 * One HTTP exchange without following redirects. With `pinned` addresses the socket connects only
 * to them: resolving the name a second time could answer a different, unvetted address.
 */
function requestOnce(
  url: URL,
  headers: Headers,
  init: { method?: string; body?: string },
  signal: AbortSignal,
  pinned: string[] | null,
): Promise<Response> {
  const method = init.method ?? "GET";
  const outgoing: Record<string, string> = { "accept-encoding": "gzip, deflate, br" };
  headers.forEach((value, name) => (outgoing[name] = value));
  // Sent with its length, as fetch would: some receivers refuse a chunked request body.
  if (init.body !== undefined) outgoing["content-length"] = String(Buffer.byteLength(init.body));
  return new Promise((resolve, reject) => {
    const send = url.protocol === "https:" ? httpsRequest : httpRequest;
    const req = send(
      url,
      // A fresh connection per request: a pooled one may have been opened for another vetting.
      { method, headers: outgoing, signal, agent: false, ...(pinned ? { lookup: pinnedLookup(pinned) } : {}) },
      (res) => {
        try {
          resolve(toResponse(res, method));
        } catch (err) {
          res.destroy();
          reject(err);
        }
      },
    );
    req.on("error", reject);
    req.end(init.body);
  });
}

function pinnedLookup(addresses: string[]): LookupFunction {
  const entries = addresses.map((address) => ({ address, family: isIP(address) }));
  return (_host, options, callback) => {
    if (options.all) (callback as (e: null, a: typeof entries) => void)(null, entries);
    else callback(null, entries[0].address, entries[0].family);
  };
}

const DECODERS: Record<string, () => Transform> = {
  gzip: createGunzip,
  "x-gzip": createGunzip,
  deflate: createInflate,
  br: createBrotliDecompress,
};

/** The answer as a fetch Response, its body decompressed as a browser would. */
function toResponse(res: IncomingMessage, method: string): Response {
  const status = res.statusCode ?? 0;
  if (status < 200 || status > 599) throw new FetchError(`Invalid status ${status}`);
  const headers = new Headers();
  for (const [name, value] of Object.entries(res.headers)) {
    if (value === undefined) continue;
    for (const v of Array.isArray(value) ? value : [value]) headers.append(name, v);
  }
  if (method === "HEAD" || [204, 205, 304].includes(status)) {
    res.resume();
    return new Response(null, { status, headers });
  }
  let body: Readable = res;
  const decoder = DECODERS[(headers.get("content-encoding") ?? "").trim().toLowerCase()];
  if (decoder) {
    const stream = decoder();
    res.on("error", (err) => stream.destroy(err));
    body = res.pipe(stream);
    // The declared length is the compressed one; the reader counts what it gets.
    headers.delete("content-encoding");
    headers.delete("content-length");
  }
  return new Response(Readable.toWeb(body) as ReadableStream<Uint8Array>, { status, headers });
}

export function parseHttpUrl(address: string): URL {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    throw new FetchError("Invalid URL format");
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") {
    throw new FetchError("Only HTTP and HTTPS URLs are supported");
  }
  if (url.username || url.password) throw new FetchError("Invalid URL format");
  return url;
}

async function readLimited(res: Response): Promise<Buffer> {
  const declared = Number(res.headers.get("content-length") ?? "0");
  if (declared > MAX_BYTES) {
    await res.body?.cancel();
    throw new FetchError("Feed too large");
  }
  if (!res.body) return Buffer.alloc(0);
  const reader = res.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > MAX_BYTES) {
      await reader.cancel();
      throw new FetchError("Feed too large");
    }
    chunks.push(value);
  }
  return Buffer.concat(chunks);
}
