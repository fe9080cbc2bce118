import { sql } from "kysely";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { AlertEvent } from "./hub.js";
import { quickUser, startTestService, type TestService } from "../test/harness.js";

/** Collects what one instance delivers to a reader until `count` events arrived. */
function collect(svc: TestService, userId: string, count: number) {
  const seen: AlertEvent[] = [];
  let done!: () => void;
  const all = new Promise<void>((resolve) => (done = resolve));
  const unsubscribe = svc.hub.subscribe(userId, (e) => {
    seen.push(e);
    if (seen.length >= count) done();
  });
  return {
    seen,
    /** Resolves with every event once `count` arrived (and nothing more came meanwhile). */
    async all() {
      await all;
      // Anything delivered twice would arrive right behind the rest.
      await new Promise((r) => setTimeout(r, 100));
      unsubscribe();
      return seen;
    },
  };
}

/** The first server-sent event named `name` on a stream. */
async function firstEvent(res: Response, name: string) {
  const reader = res.body!.getReader();
  const decoder = new TextDecoder();
  let buf = "";
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) throw new Error("stream ended");
      buf += decoder.decode(value, { stream: true });
      for (const block of buf.split("\n\n").slice(0, -1)) {
        if (/^event: (.*)$/m.exec(block)?.[1] === name) return JSON.parse(/^data: (.*)$/m.exec(block)?.[1] ?? "null");
      }
    }
  } finally {
    await reader.cancel();
  }
}

describe.runIf(!!inject("postgresAdminUrl"))("alerts between instances on one PostgreSQL database", () => {
  let first: TestService;
  let second: TestService;
  beforeAll(async () => {
    first = await startTestService();
    second = await startTestService({ database: first.settings.database });
  });
  afterAll(async () => {
    await second?.dispose();
    await first?.dispose();
  });

  it("reach a stream held on the other instance", async () => {
    const u = await quickUser(first);
    const stream = await second.call("GET", "/notifications", { token: u.token });
    expect(stream.status).toBe(200);
    for (let i = 0; i < 100 && second.hub.connections(u.userId) === 0; i++) await new Promise((r) => setTimeout(r, 10));
    const event = firstEvent(stream, "queue_updated");
    expect((await first.call("DELETE", "/v1/playback-queue", { token: u.token })).status).toBe(200);
    expect(await event).toEqual({});
  });

  it("arrive once each, in one order on every instance, when both instances raise events for a reader at once", async () => {
    const u = await quickUser(first);
    const other = await quickUser(first);
    const onFirst = collect(first, u.userId, 40);
    const onSecond = collect(second, u.userId, 40);
    const otherSeen = collect(second, other.userId, 1);
    for (let i = 0; i < 20; i++) {
      first.hub.publish(u.userId, "step", { from: "first", i });
      second.hub.publish(u.userId, "step", { from: "second", i });
    }
    const a = await onFirst.all();
    const b = await onSecond.all();
    expect(a).toHaveLength(40);
    // The same order everywhere, and each instance's own events in the order it raised them.
    expect(b).toEqual(a);
    for (const from of ["first", "second"]) {
      expect(a.map((e) => e.payload as { from: string; i: number }).filter((p) => p.from === from).map((p) => p.i)).toEqual([...Array(20).keys()]);
    }
    // Another reader's stream hears none of it.
    expect(otherSeen.seen).toEqual([]);
  });

  it("catch up with what was raised while an instance's announcements were cut off", async () => {
    const u = await quickUser(first);
    const onSecond = collect(second, u.userId, 4);
    first.hub.publish(u.userId, "before", {});
    for (let i = 0; i < 200 && onSecond.seen.length === 0; i++) await new Promise((r) => setTimeout(r, 10));
    expect(onSecond.seen.map((e) => e.name)).toEqual(["before"]);

    // The listening connections are cut (a restart of the server's side, a network fault).
    const cut = await sql<{ pid: number }>`select pid from pg_stat_activity where datname = current_database() and query ilike 'listen %'`.execute(first.db);
    expect(cut.rows.length).toBeGreaterThanOrEqual(2);
    await sql`select pg_terminate_backend(pid) from pg_stat_activity where pid in (${sql.join(cut.rows.map((r) => r.pid))})`.execute(first.db);
    for (let i = 0; i < 200; i++) {
      const left = await sql`select pid from pg_stat_activity where pid in (${sql.join(cut.rows.map((r) => r.pid))})`.execute(first.db);
      if (left.rows.length === 0) break;
      await new Promise((r) => setTimeout(r, 10));
    }
    for (const name of ["during-1", "during-2", "during-3"]) first.hub.publish(u.userId, name, {});
    expect((await onSecond.all()).map((e) => e.name)).toEqual(["before", "during-1", "during-2", "during-3"]);
  });
});
