import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it, vi } from "vitest";
import type { Speaker } from "./reading/speech.js";
import { quickUser, seedFeed, startTestService, type TestService } from "./test/harness.js";

/** Speaks every text as the same 40,000 recognisable bytes, at once. */
const speaker: Speaker = {
  hasVoice: async () => true,
  async speak(_text, _language, onAudio) {
    onAudio(Buffer.from(Array.from({ length: 40_000 }, (_, i) => i % 251)));
    return 3;
  },
};

describe.runIf(!!inject("postgresAdminUrl"))("files shared by the instances of a cluster", () => {
  let shared: string;
  let first: TestService;
  let second: TestService;
  beforeAll(async () => {
    shared = mkdtempSync(join(tmpdir(), "tarvine-shared-"));
    first = await startTestService({ sharedDir: shared }, { speaker });
    second = await startTestService({ sharedDir: shared, database: first.settings.database });
  });
  afterAll(async () => {
    await second?.dispose();
    await first?.dispose();
    rmSync(shared, { recursive: true, force: true });
  });

  it("serve a narration made by one instance from another, with byte ranges", async () => {
    const u = await quickUser(first);
    const { items } = await seedFeed(first, u.userId, { title: "Spoken", count: 1 });
    await first.db.updateTable("items").set({ content: "<p>Read this aloud, please.</p>" }).where("id", "=", items[0].id).execute();
    await first.json("POST", `/v1/items/${items[0].id}/tts`, { token: u.token });
    const done = await vi.waitFor(async () => {
      const r = await second.json("GET", `/v1/items/${items[0].id}/tts`, { token: u.token });
      if (!r.body.complete) throw new Error(`not finished: ${r.body.status}`);
      return r.body;
    });
    const path = new URL(done.url).pathname;
    const part = await second.call("GET", path, { headers: { range: "bytes=1000-1009" } });
    expect(part.status).toBe(206);
    expect(part.headers.get("content-range")).toBe("bytes 1000-1009/40000");
    expect([...new Uint8Array(await part.arrayBuffer())]).toEqual(Array.from({ length: 10 }, (_, i) => (1000 + i) % 251));
  });

  it("hand out an OPML export made by one instance from another", async () => {
    const u = await quickUser(first);
    await seedFeed(first, u.userId, { title: "Exported", count: 1 });
    const seen: { name: string; payload: any }[] = [];
    const stop = second.hub.subscribe(u.userId, (e) => seen.push(e));
    expect((await first.json("POST", "/v1/opml/export", { token: u.token, body: {} })).status).toBe(202);
    // Announced on the other instance's stream too, with a link any instance answers.
    const done = await vi.waitFor(() => seen.find((e) => e.name === "opml_export_complete") ?? Promise.reject(new Error("not yet")));
    stop();
    const file = await second.call("GET", new URL(done.payload.download_url).pathname);
    expect(file.status).toBe(200);
    expect(await file.text()).toContain("https://feeds.example.test/exported.xml");
  });
});
