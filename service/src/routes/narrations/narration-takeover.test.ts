import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, inject, it, vi } from "vitest";
import type { PostgresJobQueue } from "../../lib/postgres-job-queue.js";
import type { Speaker } from "../../reading/speech.js";
import { createService, type Service } from "../../service.js";
import { quickUser, seedFeed, startTestService, type TestService } from "../../test/harness.js";

/** Speaks the first seconds of every text, then never finishes until its instance stops it. */
class StallingSpeaker implements Speaker {
  calls = 0;
  async hasVoice() {
    return true;
  }
  speak(_text: string, _language: string, onAudio: (bytes: Buffer) => void, signal?: AbortSignal) {
    this.calls++;
    onAudio(Buffer.alloc(9_000, 0xaa));
    return new Promise<number>((_resolve, reject) => signal?.addEventListener("abort", () => reject(new Error("stopped"))));
  }
}

/** Speaks its first seconds at once and the rest when the test lets it. */
class HeldSpeaker implements Speaker {
  readonly head = Buffer.alloc(10_000, 0xbb);
  readonly tail = Buffer.alloc(4_000, 0xcc);
  calls = 0;
  private release!: () => void;
  readonly released = new Promise<void>((resolve) => (this.release = resolve));
  async hasVoice() {
    return true;
  }
  async speak(_text: string, _language: string, onAudio: (bytes: Buffer) => void) {
    this.calls++;
    onAudio(this.head);
    await this.released;
    onAudio(this.tail);
    return 7;
  }
  finish() {
    this.release();
  }
}

// Only instances sharing PostgreSQL share a queue; in one process a narration left pending counts as failed (narrations.test.ts).
describe.skipIf(!inject("postgresAdminUrl"))("a narration whose instance dies", () => {
  const shared = mkdtempSync(join(tmpdir(), "tarvine-shared-"));
  const ownDir = mkdtempSync(join(tmpdir(), "tarvine-second-"));
  const stalling = new StallingSpeaker();
  const held = new HeldSpeaker();
  let a: TestService;
  let b: Service | undefined;
  afterAll(async () => {
    held.finish();
    await b?.close();
    await a?.dispose();
    rmSync(shared, { recursive: true, force: true });
    rmSync(ownDir, { recursive: true, force: true });
  });

  it("is made again by another instance, streamed by any of them while it grows, and finishes once", { timeout: 120_000 }, async () => {
    // A short lease, so the dead instance's job is given to the other within seconds.
    const jobQueue = { kind: "postgres" as const, pollMs: 100, leaseSeconds: 3 };
    a = await startTestService({ sharedDir: shared, jobQueue }, { speaker: stalling });
    const u = await quickUser(a);
    const { items } = await seedFeed(a, u.userId, { title: "Spoken", count: 1 });
    const id = items[0].id as string;
    await a.db.updateTable("items").set({ content: "<p>Read this aloud, please.</p>" }).where("id", "=", id).execute();

    const first = await a.json("POST", `/v1/items/${id}/tts`, { token: u.token });
    expect(first.body).toMatchObject({ status: "ready", complete: false, url: expect.stringMatching(/\.opus$/) });
    const file = new URL(first.body.url).pathname.split("/").pop()!;

    // It dies: no more work taken, the narration it makes never reported.
    await (a.jobs as PostgresJobQueue).abandon();
    // Another machine: its own data directory, the same database and shared directory.
    b = await createService({ settings: { ...a.settings, dataDir: ownDir, configDir: join(ownDir, "config") }, log: () => {}, speaker: held });
    const heard: string[] = [];
    b.hub.subscribe(u.userId, (e) => heard.push(e.name));

    // The other instance starts the audio again from the beginning, under the same name.
    const part = join(shared, "narrations", `${file}.part`);
    await vi.waitFor(() => expect(readFileSync(part)).toEqual(held.head), { timeout: 60_000, interval: 100 });
    // The reader asks the instance that is not making it: the audio grows in the shared directory.
    expect((await a.json("GET", `/v1/items/${id}/tts`, { token: u.token })).body).toMatchObject({ status: "ready", complete: false, url: first.body.url });
    const live = await a.call("GET", `/narrations/${file}`);
    expect(live.status).toBe(200);
    expect(live.headers.get("accept-ranges")).toBe("none");
    const body = live.arrayBuffer();
    held.finish();
    expect(Buffer.from(await body)).toEqual(Buffer.concat([held.head, held.tail]));

    const done = await vi.waitFor(
      async () => {
        const r = await a.json("GET", `/v1/items/${id}/tts`, { token: u.token });
        if (!r.body.complete) throw new Error(`not finished: ${r.body.status}`);
        return r.body;
      },
      { timeout: 10_000, interval: 100 },
    );
    expect(done).toMatchObject({ status: "ready", complete: true, duration_seconds: 7, url: first.body.url });
    const whole = await b.app.request(`http://127.0.0.1:39880/narrations/${file}`, { headers: { range: "bytes=0-" } });
    expect(whole.headers.get("content-range")).toBe(`bytes 0-13999/14000`);
    await b.jobs.idle();
    expect([stalling.calls, held.calls]).toEqual([1, 1]);
    // The reader who asked on the dead instance hears it on the other one.
    await vi.waitFor(() => expect(heard).toContain("tts_ready"));
    expect(heard).not.toContain("tts_failed");
  });
});
