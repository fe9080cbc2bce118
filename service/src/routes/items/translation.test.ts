import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { subscribe } from "../../feeds/library.js";
import { Apertium, type TranslationEngine } from "../../reading/translate.js";
import { quickUser, seedFeed, startTestService, type TestService } from "../../test/harness.js";
import { readingService, seedArticle } from "../../test/reading.js";

const env = readingService();

const SPANISH = `<p>La lectura tranquila empieza por elegir pocas fuentes.</p><p>Una <a href="https://notas.example.test/listas?a=1&amp;b=2">lista corta</a> se lee entera.</p><img src="https://notas.example.test/foto.png" alt="foto">`;

describe("translation", () => {
  it("translates a Spanish article into the reader's language with Apertium, keeping its markup", async () => {
    const { token, id } = await env.article("Spanish", { title: "Leer sin prisa", content: SPANISH, language: "es", ai_summary: "Una lista corta se lee entera." });
    expect((await env.svc.json("GET", `/v1/items/${id}/translation`, { token })).body).toMatchObject({ status: "not_requested", target_language: "en" });

    const res = await env.svc.json("POST", `/v1/items/${id}/translate`, { token });
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({ status: "ready", source_language: "es", target_language: "en", basis: "content", truncated: false, title: "Read without haste" });
    expect(res.body.body).toMatch(/^<p>The calm reading begins/);
    expect(res.body.body).toContain('<a href="https://notas.example.test/listas?a=1&amp;b=2">');
    expect(res.body.body).toContain('<img src="https://notas.example.test/foto.png" alt="foto">');
    expect(res.body.body.match(/<p>/g)).toHaveLength(2);
    expect(res.body.summary).toMatch(/short list/i);
    expect((await env.svc.json("GET", `/v1/items/${id}/translation?target=en`, { token })).body).toEqual(res.body);
  });

  it.each([
    ["French to English (no installed pair)", { language: "fr", content: "<p>Bonjour le monde.</p>" }, {}, {}, "not_available", "Offline translation from French to English is not available"],
    ["an article already in the reader's language", { language: "en-GB", content: "<p>Hello.</p>" }, {}, {}, "same_language", null],
    ["an article of unknown language", { language: null, content: "<p>Hello.</p>" }, {}, {}, "not_available", "The article's language is not known"],
    ["English to Catalan, asked for in the body", { language: "en", content: "<p>Hello world.</p>" }, {}, { target_language: "ca" }, "ready", null],
    ["French to Spanish, the reader's language", { language: "fr", content: "<p>Bonjour le monde.</p>" }, { language: "es" }, {}, "ready", null],
  ])("answers %s", async (what, fields, prefs, body, status, message) => {
    const { token, id } = await env.article(`State ${what}`, fields, prefs);
    const res = await env.svc.json("POST", `/v1/items/${id}/translate`, { token, body });
    expect(res.status).toBe(200);
    expect(res.body.status).toBe(status);
    expect(res.body.message).toBe(message);
    if (status !== "ready") expect(res.body.body).toBeNull();
  });

  it.each([
    ["an episode", { audio_url: "https://x.example.test/a.mp3", language: "es" }, 400, "Only articles can be translated"],
    ["a social post", { platform_metadata: JSON.stringify({ mastodon: { handle: "a" } }), language: "es" }, 400, "Only articles can be translated"],
    ["an article with no text", { content: null, summary: null, language: "es" }, 422, "This article has no translatable text"],
  ])("refuses %s", async (what, fields, status, message) => {
    const { token, id } = await env.article(`Refused ${what}`, fields);
    const res = await env.svc.json("POST", `/v1/items/${id}/translate`, { token });
    expect(res.status).toBe(status);
    expect(res.body.message).toBe(message);
  });

  it("translates the full content separately once the reader switched to it", async () => {
    env.site.set("/nota", "text/html; charset=utf-8", `<!doctype html><html lang="es"><body><article><h1>Nota</h1>${SPANISH}<p>Este párrafo solo está en la página.</p></article></body></html>`);
    const { token, id } = await env.article("Full", { content: "<p>Una lista corta.</p>", language: "es", canonical_url: `${env.site.origin}/nota` });
    const feed = await env.svc.json("POST", `/v1/items/${id}/translate`, { token });
    await env.svc.json("PATCH", `/v1/items/${id}`, { token, body: { prefers_full_content: true } });
    expect((await env.svc.json("GET", `/v1/items/${id}/translation`, { token })).body.status).toBe("not_requested");
    const full = await env.svc.json("POST", `/v1/items/${id}/translate`, { token });
    expect(full.body).toMatchObject({ status: "ready", basis: "full_content" });
    expect(full.body.body).toContain("This paragraph only is in the page");
    expect(feed.body.body).not.toContain("paragraph");
  });

  it("answers failed, never a made-up text, when Apertium breaks, and tries again when asked", async () => {
    const data = mkdtempSync(join(tmpdir(), "apertium-broken-"));
    mkdirSync(join(data, "modes"));
    writeFileSync(join(data, "modes", "spa-eng.mode"), "exit 3\n");
    const broken = await startTestService({}, { translator: new Apertium(data) });
    try {
      const { token, id } = await seedArticle(broken, "Broken", { title: "Hola", content: "<p>Hola mundo.</p>", language: "es" });
      const path = `/v1/items/${id}`;
      const first = await broken.json("POST", `${path}/translate`, { token });
      expect(first.body).toMatchObject({ status: "failed", message: "Translation failed", body: null, title: null });
      expect((await broken.json("GET", `${path}/translation`, { token })).body.status).toBe("failed");
      // Mended, it translates on the next request instead of answering the stored failure.
      writeFileSync(join(data, "modes", "spa-eng.mode"), "sed 's/Hola mundo/Hello world/'\n");
      expect((await broken.json("POST", `${path}/translate`, { token })).body).toMatchObject({ status: "ready", body: "<p>Hello world.</p>" });
    } finally {
      await broken.dispose();
      rmSync(data, { recursive: true, force: true });
    }
  });
});

/** An engine the test drives: every run waits until the test lets it finish, echoing its input. */
class HeldEngine implements TranslationEngine {
  runs: { html: string; finish(): void }[] = [];
  running = 0;
  most = 0;

  has() {
    return true;
  }

  run(_mode: string, html: string) {
    this.running++;
    this.most = Math.max(this.most, this.running);
    return new Promise<string>((resolve) => {
      this.runs.push({
        html,
        finish: () => {
          this.running--;
          resolve(html);
        },
      });
    });
  }

  /** Waits until at least `n` runs have started (generously: runs start through the job queue). */
  async atLeast(n: number) {
    for (let i = 0; i < 2000 && this.runs.length < n; i++) await new Promise((r) => setTimeout(r, 10));
    expect(this.runs.length).toBeGreaterThanOrEqual(n);
  }

  /** Waits until `n` runs have started, and no more. */
  async started(n: number) {
    await this.atLeast(n);
    expect(this.runs.length).toBe(n);
  }

  /**
   * Lets runs finish one by one as they start, until `total` have run. A finished run frees a slot
   * for the next waiting one while another may start beside it, so more than one may have started.
   */
  async finish(total: number) {
    for (let done = 0; done < total; done++) {
      await this.atLeast(done + 1);
      this.runs[done].finish();
    }
    expect(this.runs).toHaveLength(total);
  }
}

describe("translation load", () => {
  const engine = new HeldEngine();
  let held: TestService;
  beforeAll(async () => {
    held = await startTestService({}, { translator: engine });
  });
  afterAll(() => held?.dispose());

  const translate = (token: string, id: string) => held.json("POST", `/v1/items/${id}/translate`, { token });

  it("makes one translation for identical requests, two at a time overall, and answers a reader's fourth with 429", async () => {
    const reader = await quickUser(held);
    const other = await quickUser(held);
    const { feed, items } = await seedFeed(held, reader.userId, { title: "Hola", count: 4 });
    await held.db.updateTable("items").set({ language: "es" }).where("feed_id", "=", feed.id).execute();
    await subscribe(held.db, other.userId, feed, null);
    const [shared, a, b, c] = items;

    // Two readers ask for the same translation three times at once: one run.
    const same = [translate(reader.token, shared.id), translate(reader.token, shared.id), translate(other.token, shared.id)];
    await engine.started(1);
    // Two more of the reader's: one runs beside the first, the other waits its turn.
    const more = [translate(reader.token, a.id), translate(reader.token, b.id)];
    await engine.started(2);
    for (let i = 0; i < 2000 && held.translations.startedBy(reader.userId) < 3; i++) await new Promise((r) => setTimeout(r, 10));
    // With three in the making, the reader's fourth is refused; another reader's is taken.
    const refused = await translate(reader.token, c.id);
    expect(refused.status).toBe(429);
    expect(refused.body).toMatchObject({ error: "TOO_MANY_TRANSLATIONS", message: "Translating too fast. Try again shortly." });
    const others = translate(other.token, c.id);
    expect(engine.runs).toHaveLength(2);

    await engine.finish(4);
    const answers = await Promise.all([...same, ...more, others]);
    expect(answers.map((r) => r.body.status)).toEqual(Array(6).fill("ready"));
    expect(answers.slice(0, 3).map((r) => r.body.title)).toEqual(Array(3).fill("Hola item 0"));
    expect(engine.most).toBe(2);
  });
});
