import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Apertium } from "../../reading/translate.js";
import { quickUser, seedFeed, startFixtureServer, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
let site: Awaited<ReturnType<typeof startFixtureServer>>;
beforeAll(async () => {
  site = await startFixtureServer();
  svc = await startTestService({ fetchAllowOrigins: [site.origin] });
});
afterAll(async () => {
  await svc?.dispose();
  await site?.close();
});

const SPANISH = `<p>La lectura tranquila empieza por elegir pocas fuentes.</p><p>Una <a href="https://notas.example.test/listas?a=1&amp;b=2">lista corta</a> se lee entera.</p><img src="https://notas.example.test/foto.png" alt="foto">`;

/** One item of a fresh user's feed, with the text and language the case needs. */
async function article(
  title: string,
  fields: { title?: string; content?: string | null; summary?: string | null; language?: string | null; ai_summary?: string | null; audio_url?: string; platform_metadata?: string },
  prefs: { language?: string } = {},
) {
  const u = await quickUser(svc);
  const { items } = await seedFeed(svc, u.userId, { title, count: 1 });
  await svc.db.updateTable("items").set(fields).where("id", "=", items[0].id).execute();
  if (prefs.language) await svc.json("PATCH", "/v1/user/preferences", { token: u.token, body: { language: prefs.language } });
  return { token: u.token, id: items[0].id };
}

describe("translation", () => {
  it("translates a Spanish article into the reader's language with Apertium, keeping its markup", async () => {
    const { token, id } = await article("Spanish", { title: "Leer sin prisa", content: SPANISH, language: "es", ai_summary: "Una lista corta se lee entera." });
    expect((await svc.json("GET", `/v1/items/${id}/translation`, { token })).body).toMatchObject({ status: "not_requested", target_language: "en" });

    const res = await svc.json("POST", `/v1/items/${id}/translate`, { token });
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({ status: "ready", source_language: "es", target_language: "en", basis: "content", truncated: false, title: "Read without haste" });
    expect(res.body.body).toMatch(/^<p>The calm reading begins/);
    expect(res.body.body).toContain('<a href="https://notas.example.test/listas?a=1&amp;b=2">');
    expect(res.body.body).toContain('<img src="https://notas.example.test/foto.png" alt="foto">');
    expect(res.body.body.match(/<p>/g)).toHaveLength(2);
    expect(res.body.summary).toMatch(/short list/i);
    expect((await svc.json("GET", `/v1/items/${id}/translation?target=en`, { token })).body).toEqual(res.body);
  });

  it.each([
    ["French to English (no installed pair)", { language: "fr", content: "<p>Bonjour le monde.</p>" }, {}, {}, "not_available", "Offline translation from French to English is not available"],
    ["an article already in the reader's language", { language: "en-GB", content: "<p>Hello.</p>" }, {}, {}, "same_language", null],
    ["an article of unknown language", { language: null, content: "<p>Hello.</p>" }, {}, {}, "not_available", "The article's language is not known"],
    ["English to Catalan, asked for in the body", { language: "en", content: "<p>Hello world.</p>" }, {}, { target_language: "ca" }, "ready", null],
    ["French to Spanish, the reader's language", { language: "fr", content: "<p>Bonjour le monde.</p>" }, { language: "es" }, {}, "ready", null],
  ])("answers %s", async (what, fields, prefs, body, status, message) => {
    const { token, id } = await article(`State ${what}`, fields, prefs);
    const res = await svc.json("POST", `/v1/items/${id}/translate`, { token, body });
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
    const { token, id } = await article(`Refused ${what}`, fields);
    const res = await svc.json("POST", `/v1/items/${id}/translate`, { token });
    expect(res.status).toBe(status);
    expect(res.body.message).toBe(message);
  });

  it("translates the full content separately once the reader switched to it", async () => {
    site.set("/nota", "text/html; charset=utf-8", `<!doctype html><html lang="es"><body><article><h1>Nota</h1>${SPANISH}<p>Este párrafo solo está en la página.</p></article></body></html>`);
    const { token, id } = await article("Full", { content: "<p>Una lista corta.</p>", language: "es", canonical_url: `${site.origin}/nota` } as never);
    const feed = await svc.json("POST", `/v1/items/${id}/translate`, { token });
    await svc.json("PATCH", `/v1/items/${id}`, { token, body: { prefers_full_content: true } });
    expect((await svc.json("GET", `/v1/items/${id}/translation`, { token })).body.status).toBe("not_requested");
    const full = await svc.json("POST", `/v1/items/${id}/translate`, { token });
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
      const u = await quickUser(broken);
      const { items } = await seedFeed(broken, u.userId, { title: "Broken", count: 1 });
      await broken.db.updateTable("items").set({ title: "Hola", content: "<p>Hola mundo.</p>", language: "es" }).where("id", "=", items[0].id).execute();
      const path = `/v1/items/${items[0].id}`;
      const first = await broken.json("POST", `${path}/translate`, { token: u.token });
      expect(first.body).toMatchObject({ status: "failed", message: "Translation failed", body: null, title: null });
      expect((await broken.json("GET", `${path}/translation`, { token: u.token })).body.status).toBe("failed");
      // Mended, it translates on the next request instead of answering the stored failure.
      writeFileSync(join(data, "modes", "spa-eng.mode"), "sed 's/Hola mundo/Hello world/'\n");
      expect((await broken.json("POST", `${path}/translate`, { token: u.token })).body).toMatchObject({ status: "ready", body: "<p>Hello world.</p>" });
    } finally {
      await broken.dispose();
      rmSync(data, { recursive: true, force: true });
    }
  });
});
