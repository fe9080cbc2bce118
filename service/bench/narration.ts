/**
 * How soon a long article's narration can be heard: the time from the request to an answer with
 * playable audio, to the first bytes of the stream, and to the finished file, for an article of
 * 20,000 characters (the narration limit). Prints the figures and the goal; asserts nothing.
 *
 *   npm run bench:narration            # 3 runs
 *   npm run bench:narration -- 1       # runs
 */
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createService } from "../src/service.js";
import { storeItems, subscribe, upsertFeed } from "../src/feeds/library.js";

const RUNS = Number(process.argv[2] ?? 3);
const GOAL_FIRST_AUDIO_MS = 3000;

const words = "the reader gathers every subscription into one calm list and reads it aloud while you walk to the harbour".split(" ");
function longText(chars: number) {
  const sentences: string[] = [];
  let length = 0;
  for (let i = 0; length < chars; i++) {
    const sentence = Array.from({ length: 14 }, (_, w) => words[(i * 7 + w * 3) % words.length]).join(" ");
    sentences.push(`${sentence[0].toUpperCase()}${sentence.slice(1)}.`);
    length += sentence.length + 2;
  }
  return `<p>${sentences.join(" ")}</p>`;
}

const dir = mkdtempSync(join(tmpdir(), "tarvine-bench-narration-"));
const svc = await createService({ settings: { dataDir: dir, database: { kind: "sqlite", path: join(dir, "service.sqlite") }, refreshMinutes: 0, seedDemo: false }, log: () => {} });
try {
  const ctx = await svc.auth.$context;
  const user = await ctx.internalAdapter.createUser({ email: "bench@example.test", name: "", emailVerified: true }, { method: "admin" });
  const token = (await ctx.internalAdapter.createSession(user.id)).token;
  const feed = await upsertFeed(svc.db, "https://bench.example.test/feed.xml", {
    format: "rss",
    title: "Bench",
    website: null,
    description: null,
    avatar_url: null,
    artist: null,
    language: "en",
    source_type: "web",
    items: [],
  });
  await subscribe(svc.db, user.id, feed, null);
  const items = await storeItems(
    svc.db,
    feed,
    Array.from({ length: RUNS }, (_, i) => ({
      guid: `long-${i}`,
      item_type: "article" as const,
      title: `A long read ${i}`,
      canonical_url: null,
      author: null,
      published_at: new Date().toISOString(),
      summary: null,
      content: longText(20_000),
      media_url: null,
      audio_url: null,
      media_mime: null,
      artwork_url: null,
      duration_seconds: null,
    })),
  );
  const call = (method: string, path: string) =>
    svc.app.request(`http://127.0.0.1:39880${path}`, { method, headers: { authorization: `Bearer ${token}`, "content-type": "application/json" }, body: method === "POST" ? "{}" : undefined });

  const rows: number[][] = [];
  for (const item of items) {
    const t0 = performance.now();
    let answer = (await (await call("POST", `/v1/items/${item.id}/tts`)).json()) as any;
    while (answer.status === "pending") {
      await new Promise((r) => setTimeout(r, 50));
      answer = (await (await call("GET", `/v1/items/${item.id}/tts`)).json()) as any;
    }
    if (answer.status !== "ready") throw new Error(`narration ${answer.status}: ${answer.message}`);
    const playable = performance.now() - t0;
    const stream = await svc.app.request(`http://127.0.0.1:39880${new URL(answer.url).pathname}`);
    const reader = stream.body!.getReader();
    await reader.read();
    const firstBytes = performance.now() - t0;
    await reader.cancel();
    let done = answer;
    while (!done.complete) {
      await new Promise((r) => setTimeout(r, 200));
      done = (await (await call("GET", `/v1/items/${item.id}/tts`)).json()) as any;
    }
    rows.push([playable, firstBytes, performance.now() - t0, done.duration_seconds]);
  }
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const col = (i: number) => median(rows.map((r) => r[i]));
  console.log(`narration of 20,000 characters (${col(3)} s of speech), median of ${RUNS}:`);
  console.log(`  answer with playable audio   ${col(0).toFixed(0).padStart(7)} ms   (goal < ${GOAL_FIRST_AUDIO_MS} ms)`);
  console.log(`  first bytes of the stream    ${col(1).toFixed(0).padStart(7)} ms`);
  console.log(`  finished file                ${col(2).toFixed(0).padStart(7)} ms`);
} finally {
  await svc.close();
  rmSync(dir, { recursive: true, force: true });
}
