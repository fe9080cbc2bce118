import { sql } from "kysely";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { freshDatabase } from "../test/harness.js";
import { type OpenedDatabase, openDatabase } from "./database.js";
import { migrateReadingTables } from "./migrations.js";

let dir: string;
let drop: () => Promise<void>;
let opened: OpenedDatabase;
beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "tarvine-db-test-"));
  const fresh = await freshDatabase(dir);
  drop = fresh.drop;
  opened = openDatabase(fresh.target);
  await migrateReadingTables(opened.db);
  const feed = { url: "", title: "F", source_type: "web", error_count: 0, history_capped: 0, created_at: "2026-01-01T00:00:00.000Z" };
  await opened.db.insertInto("feeds").values([
    { ...feed, id: "f1", url: "https://a.example.test/feed" },
    { ...feed, id: "f2", url: "https://b.example.test/feed", error_count: 3 },
  ]).execute();
});
afterAll(async () => {
  await opened?.close();
  await drop?.();
  rmSync(dir, { recursive: true, force: true });
});

describe("the query layer", () => {
  it("answers counts and sums as numbers", async () => {
    const row = await opened.db
      .selectFrom("feeds")
      .select([sql<number>`count(*)`.as("n"), sql<number>`sum(error_count)`.as("errors")])
      .executeTakeFirstOrThrow();
    expect(row).toEqual({ n: 2, errors: 3 });
  });

  it("rolls a failed transaction back entirely", async () => {
    const attempt = opened.db.transaction().execute(async (tx) => {
      await tx.updateTable("feeds").set({ title: "changed" }).where("id", "=", "f1").execute();
      // The second feed's address is taken: the whole transaction must fail.
      await tx.insertInto("feeds").values({ id: "f3", url: "https://b.example.test/feed", title: "G", source_type: "web", error_count: 0, history_capped: 0, created_at: "x" }).execute();
    });
    await expect(attempt).rejects.toThrow();
    const titles = await opened.db.selectFrom("feeds").select("title").orderBy("id").execute();
    expect(titles.map((t) => t.title)).toEqual(["F", "F"]);
  });
});

describe("write-ahead log on SQLite", () => {
  it.skipIf(!!inject("postgresAdminUrl"))("is copied back into the database file by the checkpoint thread, not left to grow", async () => {
    const path = join(dir, "service.sqlite");
    const before = statSync(path).size;
    const feed = { title: "F", source_type: "web", error_count: 0, history_capped: 0, created_at: "2026-01-01T00:00:00.000Z" };
    await opened.db
      .insertInto("feeds")
      .values(Array.from({ length: 400 }, (_, i) => ({ ...feed, id: `wal-${i}`, url: `https://wal.example.test/${i}/${"x".repeat(2000)}` })))
      .execute();
    // The writing connection never checkpoints; only the thread can make the file grow.
    const deadline = Date.now() + 10_000;
    while (statSync(path).size <= before + 400 * 2000 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    expect(statSync(path).size).toBeGreaterThan(before + 400 * 2000);
  });

  it.skipIf(!!inject("postgresAdminUrl"))("lets a process that only opened and closed the database end normally", () => {
    const script = join(dir, "open-close.mts");
    writeFileSync(
      script,
      `import { openDatabase } from ${JSON.stringify(fileURLToPath(new URL("./database.ts", import.meta.url)))};
const db = openDatabase({ kind: "sqlite", path: ${JSON.stringify(join(dir, "child.sqlite"))} });
await db.close();
console.log("closed");`,
    );
    const child = spawnSync(process.execPath, ["--import", "tsx", script], { cwd: dirname(fileURLToPath(import.meta.url)), encoding: "utf8", timeout: 30_000 });
    expect({ status: child.status, out: child.stdout.trim(), err: child.stderr.slice(0, 400) }).toEqual({ status: 0, out: "closed", err: "" });
  });
});
