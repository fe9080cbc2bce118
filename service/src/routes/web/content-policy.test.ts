import { randomUUID } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DEMO_IMAGES } from "../../demo/images.js";
import { ExportFiles } from "../../opml/exports.js";
import { imageContentType } from "../../previews/image-relay.js";
import { signedInUser, startFixtureServer, startTestService, type TestService } from "../../test/harness.js";

const key = (u: string) => Buffer.from(u).toString("base64url");
const SVG = `<svg xmlns="http://www.w3.org/2000/svg"><script>parent.stolen = document.cookie</script></svg>`;

let svc: TestService;
let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
let token: string;
let narration: string;
let opmlExport: string;

beforeAll(async () => {
  fixture = await startFixtureServer();
  svc = await startTestService({ fetchAllowOrigins: [fixture.origin] });
  fixture.set("/evil.svg", "image/svg+xml", SVG);
  fixture.set("/page.html", "text/html; charset=utf-8", "<script>alert(1)</script>");
  fixture.set("/video", "text/html; charset=utf-8", `<html><head><meta property="og:title" content="Clip"></head></html>`);
  token = (await signedInUser(svc)).token;
  narration = `${randomUUID()}.opus`;
  mkdirSync(join(svc.settings.dataDir, "narrations"), { recursive: true });
  writeFileSync(join(svc.settings.dataDir, "narrations", narration), "OggS not really");
  opmlExport = await new ExportFiles(svc.settings.dataDir).save(`<opml version="2.0"><body/></opml>`);
});
afterAll(async () => {
  await svc?.dispose();
  await fixture?.close();
});

/** A Content-Security-Policy that keeps a document opened from this answer off the service's origin. */
function expectSandboxed(res: Response) {
  expect(res.headers.get("x-content-type-options")).toBe("nosniff");
  const csp = res.headers.get("content-security-policy") ?? "";
  const directives = csp.split(";").map((d) => d.trim());
  expect(directives).toContain("sandbox");
  expect(directives).toContain("default-src 'none'");
  expect(csp).not.toMatch(/allow-scripts|allow-same-origin|script-src/);
}

describe("content the service serves besides the web app", () => {
  it.each([
    ["a relayed SVG picture", () => `/images/${key(`${fixture.origin}/evil.svg`)}`, 200, "image/svg+xml"],
    ["a relayed HTML page asked for as a picture", () => `/images/${key(`${fixture.origin}/page.html`)}`, 200, "image/jpeg"],
    ["a relayed picture that is missing", () => `/images/${key(`${fixture.origin}/gone.png`)}`, 404, "application/json"],
    ["a link preview", () => `/unfurl/${key(`${fixture.origin}/video`)}`, 200, "application/json"],
    ["a narration file", () => `/narrations/${narration}`, 200, "audio/ogg"],
    ["an OPML export", () => `/opml-exports/${opmlExport}`, 200, "text/x-opml; charset=utf-8"],
    ["a demo feed", () => "/demo/feeds/field-notes.xml", 200, "application/rss+xml; charset=utf-8"],
    ["a demo picture", () => `/demo/images/${Object.keys(DEMO_IMAGES)[0]}.png`, 200, "image/png"],
    ["the demo article page with the hostile sampler", () => "/demo/field-notes/hostile-html", 200, "text/html; charset=UTF-8"],
    ["the demo index page", () => "/demo/", 200, "text/html; charset=UTF-8"],
  ])("%s is never a document of the service's origin", async (_what, path, status, type) => {
    const res = await svc.call("GET", path(), { token });
    expect(res.status).toBe(status);
    expect(res.headers.get("content-type")).toBe(type);
    expectSandboxed(res);
  });

  it("lets the demo article pages keep their own pictures and styles", async () => {
    const res = await svc.call("GET", "/demo/field-notes/hostile-html");
    const csp = res.headers.get("content-security-policy") ?? "";
    expect(csp).toContain("img-src 'self'");
    expect(csp).toContain("style-src 'self' 'unsafe-inline'");
  });

  it("marks every answer nosniff, the API's and the web app's too", async () => {
    for (const path of ["/health", "/v1/sidebar", "/api/auth/get-session", "/no-such-page"]) {
      expect((await svc.call("GET", path)).headers.get("x-content-type-options")).toBe("nosniff");
    }
  });
});

describe("the picture and preview relays", () => {
  it.each([
    ["/images", (u: string) => `/images/${key(u)}`],
    ["/unfurl", (u: string) => `/unfurl/${key(u)}`],
  ])("%s fetches nothing for a caller who is not signed in", async (_name, path) => {
    const before = fixture.requests.length;
    const callers: Record<string, string>[] = [{}, { authorization: "Bearer not-a-session" }, { cookie: "better-auth.session_token=forged" }];
    for (const headers of callers) {
      const res = await svc.json("GET", path(`${fixture.origin}/video`), { headers });
      expect(res.status).toBe(401);
      expect(res.body.error).toBe("UNAUTHORIZED");
    }
    expect(fixture.requests.length).toBe(before);
  });

  it("fetches for a signed-in reader", async () => {
    const res = await svc.call("GET", `/images/${key(`${fixture.origin}/evil.svg`)}`, { token });
    expect(res.status).toBe(200);
    expect(await res.text()).toBe(SVG);
    expect(res.headers.get("cache-control")).toMatch(/^private/);
  });

  it.each([
    ["image/png", "image/png"],
    ["IMAGE/SVG+XML; charset=utf-8", "image/svg+xml"],
    ["", "image/jpeg"],
    ["text/html", "image/jpeg"],
    ["application/xhtml+xml", "image/jpeg"],
    ["image/png, text/html", "image/jpeg"],
    ["image/", "image/jpeg"],
    ["image/png\u00e9", "image/jpeg"],
    ["image/svg+xml\r\nx: y", "image/jpeg"],
  ])("labels a remote %j answer as %s", (remote, type) => {
    expect(imageContentType(remote)).toBe(type);
  });
});
