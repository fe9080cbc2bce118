import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInUser, startFixtureServer, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
let token: string;
let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
const key = (u: string) => Buffer.from(u).toString("base64url");

beforeAll(async () => {
  fixture = await startFixtureServer();
  svc = await startTestService({ fetchAllowOrigins: [fixture.origin] });
  token = (await signedInUser(svc)).token;
  fixture.set(
    "/video/42",
    "text/html; charset=utf-8",
    `<html><head><title>Fallback</title>
     <meta property="og:title" content="A &amp; B">
     <meta property="og:image" content="/poster.jpg">
     <meta property="og:video:duration" content="125">
     <meta property="og:site_name" content="Fixture Video"></head></html>`,
  );
});
afterAll(async () => {
  await svc?.dispose();
  await fixture?.close();
});

describe("link previews", () => {
  it("reads a page's preview tags", async () => {
    const res = await svc.json("GET", `/unfurl/${key(`${fixture.origin}/video/42`)}`, { token });
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({
      title: "A & B",
      art: `${fixture.origin}/poster.jpg`,
      duration: 125,
      site_name: "Fixture Video",
      media: [{ type: "photo", url: `${fixture.origin}/poster.jpg` }],
    });
  });

  it("answers 404 when the page is missing or is not HTML", async () => {
    for (const path of ["/missing", "/video/42.json"]) {
      if (path.endsWith(".json")) fixture.set(path, "application/json", "{}");
      expect((await svc.call("GET", `/unfurl/${key(`${fixture.origin}${path}`)}`, { token })).status).toBe(404);
    }
  });

  it.each([
    ["not base64url", "%%%"],
    ["not an address", key("hello")],
    ["another scheme", key("file:///etc/passwd")],
    ["a loopback address", key("http://127.0.0.1:1/x")],
    ["a private address", key("http://10.0.0.1/x")],
  ])("answers 404 for %s", async (_n, k) => {
    const res = await svc.json("GET", `/unfurl/${k}`, { token });
    expect(res.status).toBe(404);
    expect(res.body.error).toBe("NOT_FOUND");
  });
});
