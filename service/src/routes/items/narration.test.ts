import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { quickUser, seedFeed, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

async function article(title: string, fields: Record<string, unknown>) {
  const u = await quickUser(svc);
  const { items } = await seedFeed(svc, u.userId, { title, count: 1 });
  await svc.db.updateTable("items").set(fields).where("id", "=", items[0].id).execute();
  return { token: u.token, id: items[0].id };
}

describe("narration", () => {
  it("reads an article aloud with eSpeak NG, keeps the audio and serves it", async () => {
    const { token, id } = await article("Spoken", { title: "A short walk", content: "<p>We walked to the harbour and back before breakfast.</p>", language: "en" });
    expect((await svc.json("GET", `/v1/items/${id}/tts`, { token })).body).toMatchObject({ status: "not_requested", url: null });
    const res = await svc.json("POST", `/v1/items/${id}/tts`, { token });
    expect(res.body).toMatchObject({ status: "ready", surface: "content", target_language: null, truncated: false });
    expect(res.body.duration_seconds).toBeGreaterThan(1);
    const audio = await svc.call("GET", new URL(res.body.url).pathname);
    expect(audio.headers.get("content-type")).toBe("audio/wav");
    expect(Buffer.from(await audio.arrayBuffer()).subarray(0, 4).toString()).toBe("RIFF");
    expect((await svc.json("POST", `/v1/items/${id}/tts`, { token })).body.url).toBe(res.body.url);
    expect((await svc.json("GET", `/v1/items/${id}/tts`, { token })).body).toEqual(res.body);
  });

  it("narrates a translation only once it exists, in the translation's language, kept apart", async () => {
    const { token, id } = await article("Spoken Spanish", { title: "Leer sin prisa", content: "<p>Una lista corta se lee entera.</p>", language: "es" });
    const early = await svc.json("POST", `/v1/items/${id}/tts`, { token, body: { target_language: "en" } });
    expect(early.status).toBe(409);
    expect(early.body.message).toBe("Translate the article before listening");
    expect((await svc.json("POST", `/v1/items/${id}/translate`, { token })).body.status).toBe("ready");
    const translated = await svc.json("POST", `/v1/items/${id}/tts`, { token, body: { target_language: "en" } });
    expect(translated.body).toMatchObject({ status: "ready", target_language: "en" });
    const original = await svc.json("POST", `/v1/items/${id}/tts`, { token });
    expect(original.body).toMatchObject({ status: "ready", target_language: null });
    expect(original.body.url).not.toBe(translated.body.url);
  });

  it.each([
    ["a social post", { platform_metadata: JSON.stringify({ mastodon: { handle: "a" } }) }, 400, "Video and social articles don't support narration"],
    ["an article with no text", { content: null, summary: null }, 422, "This article has no narratable content"],
    ["a language without a voice", { language: "tlh", content: "<p>Qapla'</p>" }, 422, "No voice for tlh is installed"],
  ])("refuses %s", async (what, fields, status, message) => {
    const { token, id } = await article(`Unspoken ${what}`, fields);
    const res = await svc.json("POST", `/v1/items/${id}/tts`, { token });
    expect(res.status).toBe(status);
    expect(res.body.message).toBe(message);
  });

  it("serves nothing but narration files by their names", async () => {
    for (const path of ["/narrations/..%2Fservice.sqlite", "/narrations/auth-secret", "/narrations/00000000-0000-0000-0000-000000000000.wav"]) {
      expect((await svc.call("GET", path)).status, path).toBe(404);
    }
  });
});
