import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { Speaker } from "../../reading/speech.js";
import { quickUser, seedFeed, startTestService, type TestService } from "../../test/harness.js";

/**
 * A speaker the test drives: each call waits for the test to release audio in steps, so the states
 * between "asked" and "finished" can be looked at.
 */
class ScriptedSpeaker implements Speaker {
  calls: { text: string; push(bytes: Buffer): void; finish(seconds: number): void; fail(err: Error): void }[] = [];
  private arrived: (() => void)[] = [];

  async hasVoice(language: string) {
    return language !== "tlh";
  }

  speak(text: string, _language: string, onAudio: (bytes: Buffer) => void) {
    return new Promise<number>((resolve, reject) => {
      this.calls.push({ text, push: onAudio, finish: resolve, fail: reject });
      for (const wake of this.arrived.splice(0)) wake();
    });
  }

  async next() {
    while (this.calls.length === 0) await new Promise<void>((r) => this.arrived.push(r));
    return this.calls.shift()!;
  }
}

let real: TestService;
let scripted: TestService;
const speaker = new ScriptedSpeaker();
beforeAll(async () => {
  [real, scripted] = await Promise.all([startTestService(), startTestService({}, { speaker })]);
});
afterAll(async () => {
  await Promise.all([real?.dispose(), scripted?.dispose()]);
});

async function article(svc: TestService, title: string, fields: Record<string, unknown>) {
  const u = await quickUser(svc);
  const { items } = await seedFeed(svc, u.userId, { title, count: 1 });
  await svc.db.updateTable("items").set(fields).where("id", "=", items[0].id).execute();
  return { ...u, id: items[0].id };
}

/** The stored narration once it is finished (a busy machine may answer the request before that). */
async function finished(svc: TestService, token: string, id: string, query = "") {
  for (let i = 0; i < 600; i++) {
    const res = await svc.json("GET", `/v1/items/${id}/tts${query}`, { token });
    if (res.body.complete || res.body.status === "failed") return res.body;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("narration never finished");
}

function events(svc: TestService, userId: string) {
  const seen: { name: string; payload: any }[] = [];
  svc.hub.subscribe(userId, (e) => e.name.startsWith("tts_") && seen.push(e));
  return seen;
}

describe("narration with eSpeak NG and Opus", () => {
  it("reads an article aloud, keeps the Ogg Opus file and serves it in byte ranges", async () => {
    const { token, id } = await article(real, "Spoken", { title: "A short walk", content: "<p>We walked to the harbour and back before breakfast.</p>", language: "en" });
    expect((await real.json("GET", `/v1/items/${id}/tts`, { token })).body).toMatchObject({ status: "not_requested", url: null });
    const res = await real.json("POST", `/v1/items/${id}/tts`, { token });
    expect(res.status).toBe(200);
    expect(["ready", "pending"]).toContain(res.body.status);
    const done = await finished(real, token, id);
    expect(done).toMatchObject({ status: "ready", complete: true, surface: "content", target_language: null, truncated: false });
    expect(done.duration_seconds).toBeGreaterThan(1);

    const path = new URL(done.url).pathname;
    expect(path).toMatch(/\.opus$/);
    const whole = await real.call("GET", path);
    expect(whole.headers.get("content-type")).toBe("audio/ogg");
    const bytes = Buffer.from(await whole.arrayBuffer());
    expect(bytes.subarray(0, 4).toString()).toBe("OggS");
    expect(bytes.includes(Buffer.from("OpusHead"))).toBe(true);

    const part = await real.call("GET", path, { headers: { range: "bytes=4-9" } });
    expect(part.status).toBe(206);
    expect(part.headers.get("content-range")).toBe(`bytes 4-9/${bytes.length}`);
    expect(Buffer.from(await part.arrayBuffer())).toEqual(bytes.subarray(4, 10));
    const past = await real.call("GET", path, { headers: { range: `bytes=${bytes.length}-` } });
    expect(past.status).toBe(416);
    expect(past.headers.get("content-range")).toBe(`bytes */${bytes.length}`);

    expect((await real.json("POST", `/v1/items/${id}/tts`, { token })).body).toEqual(done);
  });

  it("narrates a translation only once it exists, in the translation's language, kept apart", async () => {
    const { token, id } = await article(real, "Spoken Spanish", { title: "Leer sin prisa", content: "<p>Una lista corta se lee entera.</p>", language: "es" });
    const early = await real.json("POST", `/v1/items/${id}/tts`, { token, body: { target_language: "en" } });
    expect(early.status).toBe(409);
    expect(early.body.message).toBe("Translate the article before listening");
    expect((await real.json("POST", `/v1/items/${id}/translate`, { token })).body.status).toBe("ready");
    expect((await real.json("POST", `/v1/items/${id}/tts`, { token, body: { target_language: "en" } })).status).toBe(200);
    const translated = await finished(real, token, id, "?target=en");
    expect(translated).toMatchObject({ status: "ready", target_language: "en" });
    expect((await real.json("POST", `/v1/items/${id}/tts`, { token })).status).toBe(200);
    const original = await finished(real, token, id);
    expect(original).toMatchObject({ status: "ready", target_language: null });
    expect(original.url).not.toBe(translated.url);
  });

  it.each([
    ["a social post", { platform_metadata: JSON.stringify({ mastodon: { handle: "a" } }) }, 400, "Video and social articles don't support narration"],
    ["an article with no text", { content: null, summary: null }, 422, "This article has no narratable content"],
    ["a language without a voice", { language: "tlh", content: "<p>Qapla'</p>" }, 422, "No voice for tlh is installed"],
  ])("refuses %s", async (what, fields, status, message) => {
    const { token, id } = await article(real, `Unspoken ${what}`, fields);
    const res = await real.json("POST", `/v1/items/${id}/tts`, { token });
    expect(res.status).toBe(status);
    expect(res.body.message).toBe(message);
    expect((await real.json("GET", `/v1/items/${id}/tts`, { token })).body.status).toBe("not_requested");
  });

  it("serves nothing but narration files by their names", async () => {
    for (const path of ["/narrations/..%2Fservice.sqlite", "/narrations/auth-secret", "/narrations/00000000-0000-0000-0000-000000000000.opus"]) {
      expect((await real.call("GET", path)).status, path).toBe(404);
    }
  });
});

describe("narration while it is being made", () => {
  it("plays as a growing stream from its first seconds, then becomes a finished file", async () => {
    const { token, id, userId } = await article(scripted, "Long read", { title: "A long read", content: `<p>${"Many words. ".repeat(3000)}</p>` });
    const seen = events(scripted, userId);
    await scripted.json("POST", "/v1/playback-queue", { token, body: { item_id: id } });
    const queued = async () => (await scripted.json("GET", "/v1/playback-queue", { token })).body.data[0];
    expect(await queued()).toMatchObject({ tts_status: null, audio_url: null });

    const asked = scripted.json("POST", `/v1/items/${id}/tts`, { token });
    const call = await speaker.next();
    expect(call.text.startsWith("A long read.")).toBe(true);
    expect(call.text.length).toBeLessThanOrEqual(20_000);
    expect((await scripted.json("GET", `/v1/items/${id}/tts`, { token })).body.status).toBe("pending");
    expect(await queued()).toMatchObject({ tts_status: "pending", audio_url: null });

    const head = Buffer.alloc(10_000, 1);
    call.push(head);
    const answer = (await asked).body;
    expect(answer).toMatchObject({ status: "ready", complete: false, duration_seconds: null, truncated: true, url: expect.stringMatching(/\.opus$/) });
    await vi.waitFor(() => expect(seen).toEqual([{ name: "tts_ready", payload: { article_id: id, language: "en" } }]));
    expect(await queued()).toMatchObject({ tts_status: "ready", audio_url: answer.url, tts_surface: "content" });

    // A listener that starts now gets what exists and then the rest as it comes.
    const live = await scripted.call("GET", new URL(answer.url).pathname, { headers: { range: "bytes=0-" } });
    expect(live.status).toBe(200);
    expect(live.headers.get("accept-ranges")).toBe("none");
    const body = live.arrayBuffer();
    const tail = Buffer.alloc(5_000, 2);
    call.push(tail);
    call.finish(1234);
    expect(Buffer.from(await body)).toEqual(Buffer.concat([head, tail]));

    const done = await finished(scripted, token, id);
    expect(done).toMatchObject({ status: "ready", complete: true, duration_seconds: 1234, url: answer.url });
    await vi.waitFor(() => expect(seen.map((e) => e.name)).toEqual(["tts_ready", "tts_ready"]));
    const file = await scripted.call("GET", new URL(answer.url).pathname, { headers: { range: "bytes=0-" } });
    expect(file.status).toBe(206);
    expect(file.headers.get("content-range")).toBe("bytes 0-14999/15000");
  });

  it("reports a failure, and tries again when asked again", async () => {
    const { token, id, userId } = await article(scripted, "Fragile", { title: "Fragile", content: "<p>Short text.</p>" });
    const seen = events(scripted, userId);

    // Failing before any audio: the request itself says so.
    const first = scripted.json("POST", `/v1/items/${id}/tts`, { token });
    (await speaker.next()).fail(new Error("encoder crashed"));
    expect((await first).status).toBe(502);
    expect((await first).body.message).toBe("Audio narration failed");
    expect((await scripted.json("GET", `/v1/items/${id}/tts`, { token })).body).toMatchObject({ status: "failed", url: null });

    // Failing after the answer: the alert stream says so.
    const second = scripted.json("POST", `/v1/items/${id}/tts`, { token });
    const retry = await speaker.next();
    retry.push(Buffer.alloc(9_000));
    expect((await second).body.status).toBe("ready");
    retry.fail(new Error("disk full"));
    await finished(scripted, token, id);
    // Alerts may travel through the database (several instances): they arrive shortly after.
    await vi.waitFor(() => expect(seen.map((e) => e.name)).toEqual(["tts_failed", "tts_ready", "tts_failed"]));
    expect((await scripted.json("GET", `/v1/items/${id}/tts`, { token })).body.status).toBe("failed");
  });

  it("makes a narration once when two requests for it arrive together", async () => {
    const { token, id } = await article(scripted, "Popular", { title: "Popular", content: "<p>Everyone wants this one.</p>" });
    const both = [scripted.json("POST", `/v1/items/${id}/tts`, { token }), scripted.json("POST", `/v1/items/${id}/tts`, { token })];
    (await speaker.next()).finish(2);
    const [a, b] = (await Promise.all(both)).map((r) => r.body);
    expect(a).toMatchObject({ status: "ready", complete: true });
    expect(b.url).toBe(a.url);
    expect(speaker.calls).toEqual([]);
  });

  it("counts a narration left pending by an ended process as failed, so it can be asked again", async () => {
    const { token, id } = await article(scripted, "Orphan", { title: "Orphan", content: "<p>Left behind.</p>" });
    await scripted.db
      .insertInto("narrations")
      .values({ item_id: id, target: "", surface: "content", file: "00000000-0000-4000-8000-000000000000.opus", status: "pending", error: null, duration_seconds: null, truncated: 0, created_at: new Date().toISOString() })
      .execute();
    expect((await scripted.json("GET", `/v1/items/${id}/tts`, { token })).body).toMatchObject({ status: "failed" });
    const again = scripted.json("POST", `/v1/items/${id}/tts`, { token });
    (await speaker.next()).finish(3);
    expect((await again).body).toMatchObject({ status: "ready", complete: true, duration_seconds: 3 });
  });

  it("makes at most three narrations at once for one user and refuses more with 429", async () => {
    const u = await quickUser(scripted);
    const { items } = await seedFeed(scripted, u.userId, { title: "Busy reader", count: 4 });
    // Slow narrations: each answers "pending" after its wait, still being made.
    const asked = items.slice(0, 3).map((i) => scripted.json("POST", `/v1/items/${i.id}/tts`, { token: u.token }));
    const calls = [await speaker.next(), await speaker.next()];
    expect((await Promise.all(asked)).map((r) => r.body.status)).toEqual(["pending", "pending", "pending"]);
    const fourth = await scripted.json("POST", `/v1/items/${items[3].id}/tts`, { token: u.token });
    expect(fourth.status).toBe(429);
    expect((await scripted.json("GET", `/v1/items/${items[3].id}/tts`, { token: u.token })).body.status).toBe("not_requested");
    for (const call of calls) call.finish(1);
    (await speaker.next()).finish(1);
    await finished(scripted, u.token, items[2].id);
    expect((await scripted.json("POST", `/v1/items/${items[3].id}/tts`, { token: u.token, body: {} })).status).not.toBe(429);
    (await speaker.next()).finish(1);
  }, 30_000);

  it("refuses more than 24 narrations in the making for everyone together with 429", async () => {
    const asked: { token: string; id: string }[] = [];
    for (let n = 0; n < 8; n++) {
      const u = await quickUser(scripted);
      const { items } = await seedFeed(scripted, u.userId, { title: `Crowd ${n}`, count: 3 });
      asked.push(...items.map((i) => ({ token: u.token, id: i.id as string })));
    }
    const answers = asked.map((a) => scripted.json("POST", `/v1/items/${a.id}/tts`, { token: a.token }));
    const state = (a: { token: string; id: string }) => scripted.json("GET", `/v1/items/${a.id}/tts`, { token: a.token }).then((r) => r.body.status);
    for (let i = 0; i < 300 && (await Promise.all(asked.map(state))).some((s) => s !== "pending"); i++) await new Promise((r) => setTimeout(r, 20));

    const late = await article(scripted, "One too many", { title: "One too many", content: "<p>Late.</p>" });
    const refused = await scripted.json("POST", `/v1/items/${late.id}/tts`, { token: late.token });
    expect(refused.status).toBe(429);
    expect(refused.body.message).toBe("Generating audio too fast. Try again shortly.");

    for (let i = 0; i < asked.length; i++) (await speaker.next()).finish(1);
    expect((await Promise.all(answers)).every((r) => r.status === 200)).toBe(true);
  }, 60_000);
});
