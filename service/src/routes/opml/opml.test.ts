import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { quickUser, rss, startFixtureServer, startTestService, type TestService } from "../../test/harness.js";
import { readOpml, settleImports } from "./opml.routes.js";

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

    const up = await post("/v1/opml/upload", u.token, form(opmlFile(fixture.origin)));
    expect(up.status).toBe(202);
    await settleImports();
    const job = await svc.json("GET", `/v1/opml/status/${up.body.import_id}`, { token: u.token });
    expect(job.body).toMatchObject({ status: "completed_with_errors", filename: "feeds.opml", imported_feeds: 1, failed_feeds: 1, duplicate_feeds: 2, total_feeds: 5 });
    expect(job.body.failed_feeds_log).toEqual([{ title: "Gone", url: `${fixture.origin}/gone.xml`, error: expect.stringContaining("404") }]);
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

  it.each([
    ["not OPML", "hello"],
    ["no file field", null],
  ])("refuses %s with 400", async (_n, text) => {
    const { token } = await quickUser(svc);
    const fd = text === null ? new FormData() : form(text);
    const res = await post("/v1/opml/preview", token, fd);
    expect(res.status).toBe(400);
    expect(res.body.error).toEqual(expect.any(String));
  });

  it("exports the library to a file announced on the alert stream", async () => {
    const u = await quickUser(svc);
    const folder = (await svc.json("POST", "/v1/folders", { token: u.token, body: { name: "Reading" } })).body;
    await svc.json("POST", "/v1/discovery", { token: u.token, body: { url: `${fixture.origin}/one.xml`, folder_id: folder.id } });
    await svc.json("POST", "/v1/discovery", { token: u.token, body: { url: `${fixture.origin}/two.xml` } });
    const events: any[] = [];
    const stop = svc.hub.subscribe(u.userId, (e) => events.push(e));
    const res = await svc.json("POST", "/v1/opml/export", { token: u.token, body: {} });
    stop();
    expect(res.status).toBe(202);
    const done = events.find((e) => e.name === "opml_export_complete");
    expect(done.payload.filename).toMatch(/^feeds-\d{4}-\d{2}-\d{2}\.opml$/);
    const file = await svc.call("GET", new URL(done.payload.download_url).pathname);
    const text = await file.text();
    expect(readOpml(text)).toEqual([
      { url: `${fixture.origin}/one.xml`, title: "One", folder: "Reading" },
      { url: `${fixture.origin}/two.xml`, title: "Two", folder: null },
    ]);
    expect((await svc.call("GET", "/opml-exports/not-an-export")).status).toBe(404);
  });
});
