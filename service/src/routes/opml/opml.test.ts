import { existsSync, mkdtempSync, readdirSync, rmSync, utimesSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sql } from "kysely";
import { afterAll, beforeAll, describe, expect, it, onTestFinished, vi } from "vitest";
import { isPostgres } from "../../db/dialect.js";
import { readOpml } from "../../opml/document.js";
import { INTERRUPTED, settleImports } from "../../opml/imports.js";
import { createService } from "../../service.js";
import { quickUser, restartTestService, rss, startFixtureServer, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
beforeAll(async () => {
  fixture = await startFixtureServer();
  svc = await startTestService({ fetchAllowOrigins: [fixture.origin] });
  fixture.set("/one.xml", "application/rss+xml", rss("One", [{ guid: "1", title: "First", date: "2026-04-01T00:00:00Z" }]));
  fixture.set("/two.xml", "application/rss+xml", rss("Two", [{ guid: "2", title: "Second", date: "2026-04-02T00:00:00Z" }]));
});
afterAll(async () => {
  await svc?.dispose();
  await fixture?.close();
});

function opmlFile(origin: string) {
  return `<?xml version="1.0"?><opml version="2.0"><head><title>Mine</title></head><body>
  <outline text="Tech" title="Tech">
    <outline type="rss" text="One" xmlUrl="${origin}/one.xml"/>
    <outline type="rss" text="Gone" xmlUrl="${origin}/gone.xml"/>
  </outline>
  <outline type="rss" text="Two" xmlUrl="${origin}/two.xml"/>
  <outline type="rss" text="Two again" xmlUrl="${origin}/two.xml"/>
  <outline type="rss" text="Bad" xmlUrl="not a url"/>
</body></opml>`;
}

function form(text: string, name = "feeds.opml") {
  const fd = new FormData();
  fd.append("file", new File([text], name, { type: "text/x-opml" }));
  return fd;
}

async function post(path: string, token: string, body: FormData) {
  const res = await svc.app.request(`http://127.0.0.1:39880${path}`, { method: "POST", headers: { authorization: `Bearer ${token}` }, body });
  return { status: res.status, body: (await res.json()) as any };
}

describe("OPML", () => {
  it("reads nested outlines with their group as folder", () => {
    expect(readOpml(opmlFile("https://x.test"))).toEqual([
      { url: "https://x.test/one.xml", title: "One", folder: "Tech" },
      { url: "https://x.test/gone.xml", title: "Gone", folder: "Tech" },
      { url: "https://x.test/two.xml", title: "Two", folder: null },
      { url: "https://x.test/two.xml", title: "Two again", folder: null },
      { url: "not a url", title: "Bad", folder: null },
    ]);
  });

  it("previews, imports into folders, reports failures, and rolls back exactly what it added", async () => {
    const u = await quickUser(svc);
    await svc.json("POST", "/v1/discovery", { token: u.token, body: { url: `${fixture.origin}/two.xml` } });

    const preview = await post("/v1/opml/preview", u.token, form(opmlFile(fixture.origin)));
    expect(preview.body).toEqual({
      new_feeds: 2,
      already_subscribed: [`${fixture.origin}/two.xml`],
      duplicate_in_file: [`${fixture.origin}/two.xml`],
      invalid_urls: ["not a url"],
    });

    const emit = vi.spyOn(svc.webhooks, "emit");
    const up = await post("/v1/opml/upload", u.token, form(opmlFile(fixture.origin)));
    expect(up.status).toBe(202);
    await settleImports();
    // Webhooks hear of the one subscription the import made, not of duplicates or failures.
    const added = emit.mock.calls.filter((call) => call[1] === "subscription.added").map((call) => call[2]);
    emit.mockRestore();
    expect(added).toEqual([{ subscription_id: expect.any(String), url: `${fixture.origin}/one.xml`, title: "One" }]);
    const job = await svc.json("GET", `/v1/opml/status/${up.body.import_id}`, { token: u.token });
    // Every feed of the file is accounted for: the invalid address counts as failed and stays listed.
    expect(job.body).toMatchObject({ status: "completed_with_errors", filename: "feeds.opml", imported_feeds: 1, failed_feeds: 2, duplicate_feeds: 2, total_feeds: 5, progress: 100 });
    expect(job.body.failed_feeds_log).toEqual([
      { title: "Bad", url: "not a url", error: "Invalid URL format" },
      { title: "Gone", url: `${fixture.origin}/gone.xml`, error: expect.stringContaining("404") },
    ]);
    const side = (await svc.json("GET", "/v1/sidebar", { token: u.token })).body;
    const tech = side.folders.find((f: any) => f.name === "Tech");
    expect(side.subscriptions.find((s: any) => s.title === "One").folder_id).toBe(tech.id);
    expect((await svc.json("GET", "/v1/opml", { token: u.token })).body.data.map((j: any) => j.id)).toEqual([up.body.import_id]);

    const rb = await svc.json("POST", `/v1/opml/${up.body.import_id}/rollback`, { token: u.token });
    expect(rb.body.removed).toBe(1);
    const after = (await svc.json("GET", "/v1/sidebar", { token: u.token })).body.subscriptions.map((s: any) => s.title);
    expect(after).toEqual(["Two"]);
    expect((await svc.json("POST", `/v1/opml/${up.body.import_id}/rollback`, { token: u.token })).status).toBe(409);
  });

  const noFeeds = `<?xml version="1.0"?><opml version="2.0"><head/><body><outline text="Empty group"/></body></opml>`;
  it.each([
    ["preview", "not OPML", "hello", 400, "INVALID_OPML"],
    ["preview", "no file field", null, 400, "BAD_REQUEST"],
    ["upload", "not OPML", "hello", 400, "INVALID_OPML"],
    ["upload", "a file without feeds", noFeeds, 400, "NO_FEEDS"],
    ["upload", "a file over the body limit", `<opml>${" ".repeat(2 * 1024 * 1024)}</opml>`, 413, "PAYLOAD_TOO_LARGE"],
  ])("%s refuses %s and records no job", async (action, _n, text, status, code) => {
    const { token } = await quickUser(svc);
    const fd = text === null ? new FormData() : form(text);
    const res = await post(`/v1/opml/${action}`, token, fd);
    expect(res).toMatchObject({ status, body: { error: code, message: expect.any(String) } });
    expect((await svc.json("GET", "/v1/opml", { token })).body.data).toEqual([]);
  });

  it("fails only the feed the database refuses and keeps the others written beside it", async () => {
    const u = await quickUser(svc);
    const names = ["w1", "w2", "w3", "w4", "w5"];
    for (const n of names) fixture.set(`/${n}.xml`, "application/rss+xml", rss(n === "w3" ? "Refused" : `Kept ${n}`, [{ guid: n, title: `Story ${n}`, date: "2026-04-03T00:00:00Z" }]));
    const outlines = names.map((n) => `<outline type="rss" text="${n}" xmlUrl="${fixture.origin}/${n}.xml"/>`).join("");
    await refuseFeedsTitled("Refused");
    try {
      const up = await post("/v1/opml/upload", u.token, form(`<?xml version="1.0"?><opml version="2.0"><head/><body>${outlines}</body></opml>`));
      await settleImports();
      const job = (await svc.json("GET", `/v1/opml/status/${up.body.import_id}`, { token: u.token })).body;
      expect(job).toMatchObject({ status: "completed_with_errors", imported_feeds: 4, failed_feeds: 1, duplicate_feeds: 0, progress: 100 });
      expect(job.failed_feeds_log).toEqual([{ title: "w3", url: `${fixture.origin}/w3.xml`, error: expect.stringContaining("feed refused") }]);
      const row = await svc.db.selectFrom("opml_jobs").select(["outcomes", "subscription_ids"]).where("id", "=", up.body.import_id).executeTakeFirstOrThrow();
      expect(row.outcomes).toBe("iifii");
      expect(JSON.parse(row.subscription_ids)).toHaveLength(4);
      const titles = (await svc.json("GET", "/v1/sidebar", { token: u.token })).body.subscriptions.map((s: any) => s.title).sort();
      expect(titles).toEqual(["Kept w1", "Kept w2", "Kept w4", "Kept w5"]);
      // Nothing of the refused feed was kept: neither the feed nor its items.
      expect(await svc.db.selectFrom("items").select("id").where("guid", "=", "w3").execute()).toEqual([]);
    } finally {
      await allowAllFeeds();
    }
  });

  /** A database trigger that refuses to store a feed with this title, the way a write can fail. */
  async function refuseFeedsTitled(title: string) {
    if (isPostgres(svc.db)) {
      await sql`create function refuse_feed() returns trigger language plpgsql as $$ begin
        if new.title = ${sql.lit(title)} then raise exception 'feed refused'; end if; return new; end $$`.execute(svc.db);
      await sql`create trigger refuse_feed before insert on feeds for each row execute function refuse_feed()`.execute(svc.db);
    } else {
      await sql`create trigger refuse_feed before insert on feeds when new.title = ${sql.lit(title)} begin select raise(abort, 'feed refused'); end`.execute(svc.db);
    }
  }
  async function allowAllFeeds() {
    await sql`drop trigger if exists refuse_feed ${sql.raw(isPostgres(svc.db) ? "on feeds" : "")}`.execute(svc.db);
    if (isPostgres(svc.db)) await sql`drop function if exists refuse_feed()`.execute(svc.db);
  }

  it("fails an import a stopped service left running, listing the feeds it never reached", async () => {
    const old = await startTestService();
    const u = await quickUser(old);
    const entry = (name: string) => ({ url: `${fixture.origin}/${name}.xml`, title: name, folder: null });
    await old.db
      .insertInto("opml_jobs")
      .values({
        id: "cut-short",
        user_id: u.userId,
        type: "import",
        filename: "old.opml",
        status: "processing",
        total_feeds: 4,
        imported_feeds: 1,
        failed_feeds: 1,
        duplicate_feeds: 0,
        failed_feeds_log: JSON.stringify([{ title: "Bad", url: "not a url", error: "Invalid URL format" }]),
        subscription_ids: "[]",
        feeds: JSON.stringify([entry("a"), entry("b"), entry("c")]),
        outcomes: "i..",
        error: null,
        created_at: new Date().toISOString(),
        completed_at: null,
      })
      .execute();
    // The process stopped with the import unfinished; it starts again on the same data.
    const restarted = await restartTestService(old);
    try {
      const res = await restarted.app.request("http://127.0.0.1:39880/v1/opml/status/cut-short", { headers: { authorization: `Bearer ${u.token}` } });
      const job = (await res.json()) as any;
      expect(job).toMatchObject({ status: "failed", error: INTERRUPTED, imported_feeds: 1, failed_feeds: 3, progress: 100, completed_at: expect.any(String) });
      expect(job.failed_feeds_log.map((f: any) => [f.title, f.error])).toEqual([
        ["Bad", "Invalid URL format"],
        ["b", INTERRUPTED],
        ["c", INTERRUPTED],
      ]);
      // Once ended it can be rolled back like any finished import.
      const rb = await restarted.app.request("http://127.0.0.1:39880/v1/opml/cut-short/rollback", { method: "POST", headers: { authorization: `Bearer ${u.token}` } });
      expect(rb.status).toBe(200);
    } finally {
      await restarted.dispose();
    }
  });

  it("exports the library to a file announced on the alert stream", async () => {
    const u = await quickUser(svc);
    const folder = (await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "Reading" } })).body;
    await svc.json("POST", "/v1/discovery", { token: u.token, body: { url: `${fixture.origin}/one.xml`, folder_id: folder.id } });
    await svc.json("POST", "/v1/discovery", { token: u.token, body: { url: `${fixture.origin}/two.xml` } });
    const events: any[] = [];
    const stop = svc.hub.subscribe(u.userId, (e) => events.push(e));
    const res = await svc.json("POST", "/v1/opml/export", { token: u.token, body: {} });
    expect(res.status).toBe(202);
    // Alerts may travel through the database (several instances): they arrive shortly after.
    const done = await vi.waitFor(() => events.find((e) => e.name === "opml_export_complete") ?? Promise.reject(new Error("not yet")));
    stop();
    expect(done.payload.filename).toMatch(/^feeds-\d{4}-\d{2}-\d{2}\.opml$/);
    const file = await svc.call("GET", new URL(done.payload.download_url).pathname);
    const text = await file.text();
    expect(readOpml(text)).toEqual([
      { url: `${fixture.origin}/one.xml`, title: "One", folder: "Reading" },
      { url: `${fixture.origin}/two.xml`, title: "Two", folder: null },
    ]);
    // The export is a whole file in the shared directory, not memory: another instance with a data
    // directory and database of its own, reaching that directory, serves it too.
    const name = new URL(done.payload.download_url).pathname.split("/").pop()!;
    const dir = join(svc.settings.sharedDir, "opml-exports");
    expect(readdirSync(dir)).toEqual([`${name}.opml`]);
    const otherDir = mkdtempSync(join(tmpdir(), "tarvine-other-instance-"));
    onTestFinished(() => rmSync(otherDir, { recursive: true, force: true }));
    const restarted = await createService({
      settings: { ...svc.settings, dataDir: otherDir, configDir: join(otherDir, "config"), database: { kind: "sqlite", path: join(otherDir, "service.sqlite") } },
      log: () => {},
    });
    try {
      const again = await restarted.app.request(`http://127.0.0.1:39880/opml-exports/${name}`);
      expect(again.status).toBe(200);
      expect(again.headers.get("content-disposition")).toBe(`attachment; filename="${done.payload.filename}"`);
      expect(await again.text()).toBe(text);
    } finally {
      await restarted.close();
    }
    for (const bad of ["not-an-export", "..%2Fservice.sqlite", `${name}.opml`]) expect((await svc.call("GET", `/opml-exports/${bad}`)).status).toBe(404);
    // After an hour the link is dead and the next export clears the file away.
    const old = new Date(Date.now() - 2 * 3600_000);
    utimesSync(join(dir, `${name}.opml`), old, old);
    expect((await svc.call("GET", `/opml-exports/${name}`)).status).toBe(404);
    await svc.json("POST", "/v1/opml/export", { token: u.token, body: {} });
    expect(existsSync(join(dir, `${name}.opml`))).toBe(false);
  });
});
