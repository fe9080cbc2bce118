import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, inject, it } from "vitest";
import type { PostgresJobQueue } from "../../lib/postgres-job-queue.js";
import type { TranslationEngine } from "../../reading/translate.js";
import { createService, type Service } from "../../service.js";
import { quickUser, seedFeed, startTestService, type TestService } from "../../test/harness.js";

/** Starts every run and finishes none: its instance dies in the middle. */
class StuckEngine implements TranslationEngine {
  runs = 0;
  has() {
    return true;
  }
  run() {
    this.runs++;
    return new Promise<string>(() => {});
  }
}

/** Turns "Hola" into "Hello" and keeps the rest. */
class GreetingEngine implements TranslationEngine {
  runs = 0;
  has() {
    return true;
  }
  async run(_mode: string, html: string) {
    this.runs++;
    return html.replaceAll("Hola", "Hello");
  }
}

// Only instances sharing PostgreSQL share a queue.
describe.skipIf(!inject("postgresAdminUrl"))("a translation whose instance dies", () => {
  const ownDir = mkdtempSync(join(tmpdir(), "tarvine-second-"));
  const stuck = new StuckEngine();
  const greeting = new GreetingEngine();
  let a: TestService;
  let b: Service | undefined;
  afterAll(async () => {
    await b?.close();
    await a?.dispose();
    rmSync(ownDir, { recursive: true, force: true });
  });

  it("is made by another instance, and the reader's waiting request answers it", { timeout: 120_000 }, async () => {
    const jobQueue = { kind: "postgres" as const, pollMs: 100, leaseSeconds: 3 };
    a = await startTestService({ jobQueue }, { translator: stuck });
    const u = await quickUser(a);
    const { items } = await seedFeed(a, u.userId, { title: "Hola", count: 1 });
    const id = items[0].id as string;
    await a.db.updateTable("items").set({ language: "es", title: "Hola", content: "<p>Hola mundo.</p>" }).where("id", "=", id).execute();

    const asked = a.json("POST", `/v1/items/${id}/translate`, { token: u.token });
    for (let i = 0; i < 500 && stuck.runs === 0; i++) await new Promise((r) => setTimeout(r, 20));
    expect(stuck.runs).toBe(1);
    await (a.jobs as PostgresJobQueue).abandon();
    b = await createService({ settings: { ...a.settings, dataDir: ownDir, configDir: join(ownDir, "config") }, log: () => {}, translator: greeting });

    const answer = await asked;
    expect(answer.status).toBe(200);
    expect(answer.body).toMatchObject({ status: "ready", title: "Hello", body: "<p>Hello mundo.</p>", source_language: "es", target_language: "en" });
    await b.jobs.idle();
    expect([stuck.runs, greeting.runs]).toEqual([1, 1]);
    expect((await a.json("GET", `/v1/items/${id}/translation`, { token: u.token })).body).toEqual(answer.body);
  });
});
