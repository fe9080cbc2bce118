/**
 * A farm of small feeds on loopback, for the cluster checks and the refresh benchmark: feed `n` of
 * a set is `/<set>/<n>.xml` on one of several loopback hosts (127.0.0.1, 127.0.0.2, …), so the
 * per-host limits of an instance do not make every fetch wait on one host. Each document is a
 * distinct RSS channel of a few items with an ETag, and a request holding that ETag is answered
 * 304, as a well-behaved site would. The farm notes the time of every request per path, which is
 * what the checks count, and can hold the answers of some feeds until told to release them.
 */
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";

export interface FeedFarm {
  /** The origins of its hosts, for the instances' allowed fetch origins. */
  origins: string[];
  /** The address of feed `n` of `set`. */
  url(set: string, n: number): string;
  /** When each path of `set` was asked for (ms since the epoch), in order. */
  requests(set: string): Map<string, number[]>;
  /** Requests answered so far, of every set. */
  total(): number;
  /** From now on, the feeds of `set` numbered `from` and above are answered only on `release`. */
  hold(set: string, from: number): void;
  /** The loopback ports the held requests came from (the fetching processes' side of each connection). */
  heldPorts(): number[];
  /** Answers every held request and holds no more. */
  release(): void;
  close(): Promise<void>;
}

export interface FeedFarmOptions {
  /** Loopback hosts to listen on (127.0.0.1 up to 127.0.0.<hosts>). */
  hosts?: number;
  /** Items per feed. */
  items?: number;
}

const WORDS = ["harbour", "council", "rainfall", "library", "orchard", "railway", "festival", "market", "bridge", "school", "museum", "river"];

/** The RSS document of feed `n` of `set`: its own title, site and items. */
export function farmDocument(set: string, n: number, items: number): string {
  const topic = `${WORDS[n % WORDS.length]} ${WORDS[Math.floor(n / WORDS.length) % WORDS.length]}`;
  const site = `https://${set}-${n}.example.test`;
  const entries = Array.from({ length: items }, (_, i) => {
    const date = new Date(Date.UTC(2026, 11, 1 + (i % 12), 8 + (n % 10), i)).toUTCString();
    return (
      `<item><title>${topic} news ${n}.${i}</title><link>${site}/posts/${i}</link><guid isPermaLink="false">${set}-${n}-${i}</guid>` +
      `<pubDate>${date}</pubDate><description><![CDATA[<p>Report ${i} of the ${topic} desk (feed ${n}): what changed this week, ` +
      `who said what at the meeting, and what comes next.</p>]]></description></item>`
    );
  }).join("\n");
  return `<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>The ${topic} desk ${n}</title><link>${site}/</link><description>Local reports, feed ${n} of ${set}</description>
<language>en</language>
${entries}
</channel></rss>
`;
}

export async function startFeedFarm(opts: FeedFarmOptions = {}): Promise<FeedFarm> {
  const hostCount = opts.hosts ?? 10;
  const items = opts.items ?? 4;
  const seen = new Map<string, Map<string, number[]>>();
  let total = 0;
  const holds = new Map<string, number>();
  const held: { req: IncomingMessage; answer: () => void }[] = [];

  const handle = (req: IncomingMessage, res: ServerResponse) => {
    const m = /^\/([a-z0-9-]+)\/(\d+)\.xml$/.exec(req.url ?? "");
    if (!m) return void res.writeHead(404).end();
    const [path, set, num] = m;
    total++;
    let paths = seen.get(set);
    if (!paths) seen.set(set, (paths = new Map()));
    const times = paths.get(path) ?? [];
    times.push(Date.now());
    paths.set(path, times);
    const n = Number(num);
    const etag = `"${set}-${n}-v1"`;
    const answer = () => {
      if (res.destroyed) return;
      if (req.headers["if-none-match"] === etag) return void res.writeHead(304, { etag }).end();
      const body = farmDocument(set, n, items);
      res.writeHead(200, { "content-type": "application/rss+xml; charset=utf-8", etag, "content-length": Buffer.byteLength(body) }).end(body);
    };
    const from = holds.get(set);
    if (from !== undefined && n >= from) held.push({ req, answer });
    else answer();
  };

  const servers: Server[] = [];
  const origins: string[] = [];
  try {
    for (let h = 1; h <= hostCount; h++) {
      const server = createServer(handle);
      servers.push(server);
      await new Promise<void>((resolve, reject) => {
        server.once("error", reject);
        server.listen(0, `127.0.0.${h}`, () => resolve());
      });
      origins.push(`http://127.0.0.${h}:${(server.address() as { port: number }).port}`);
    }
  } catch (err) {
    for (const s of servers) s.close();
    throw err;
  }

  const release = () => {
    holds.clear();
    for (const h of held.splice(0)) h.answer();
  };
  return {
    origins,
    url: (set, n) => `${origins[n % origins.length]}/${set}/${n}.xml`,
    requests: (set) => seen.get(set) ?? new Map(),
    total: () => total,
    hold: (set, from) => void holds.set(set, from),
    heldPorts: () => held.filter((h) => !h.req.socket.destroyed).map((h) => h.req.socket.remotePort!),
    release,
    close: async () => {
      release();
      await Promise.all(
        servers.map(
          (s) =>
            new Promise<void>((resolve) => {
              s.close(() => resolve());
              s.closeAllConnections();
            }),
        ),
      );
    },
  };
}
