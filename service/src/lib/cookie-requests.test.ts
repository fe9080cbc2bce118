import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInUser, startTestService, type TestService } from "../test/harness.js";

const own = "http://127.0.0.1:39880";
let svc: TestService;
let cookie: string;
let token: string;
let email: string;
beforeAll(async () => {
  svc = await startTestService();
  const u = await signedInUser(svc);
  token = u.token;
  email = u.email;
  const res = await svc.call("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: u.password }, headers: { origin: own } });
  cookie = res.headers
    .getSetCookie()
    .map((c) => c.split(";")[0])
    .filter((c) => c.includes("session_token"))
    .join("; ");
});
afterAll(async () => {
  await svc?.dispose();
});

const webhook = JSON.stringify({ url: "https://hooks.example.test/in", events: ["article.new"] });

describe("changes signed with the session cookie", () => {
  // What a page elsewhere could make the browser send with the cookie attached, and the app's own.
  it.each([
    ["a form on another site (text/plain)", { origin: "https://evil.example", "content-type": "text/plain" }, 403],
    ["a script on another site", { origin: "https://evil.example", "content-type": "application/json" }, 403],
    ["a page on the desktop program's port", { origin: "http://127.0.0.1:39871", "content-type": "application/json" }, 403],
    ["a sandboxed frame", { origin: "null", "content-type": "application/json" }, 403],
    ["no origin at all", { "content-type": "application/json" }, 403],
    ["the app's own page, as plain text", { origin: own, "content-type": "text/plain" }, 415],
    ["the app's own page, as form fields", { origin: own, "content-type": "application/x-www-form-urlencoded" }, 415],
    ["the app's own page, as JSON", { origin: own, "content-type": "application/json" }, 201],
    ["the app's own page without Origin, as the browser vouches", { "sec-fetch-site": "same-origin", "content-type": "application/json" }, 201],
  ])("from %s", async (_from, headers, status) => {
    const res = await svc.json("POST", "/v1/webhooks", { headers: { ...headers, cookie }, body: webhook });
    expect(res.status).toBe(status);
    if (status !== 201) expect(res.body).toMatchObject({ error: expect.any(String), message: expect.any(String), detail: expect.any(String) });
  });

  it("guards the authentication endpoints and body-less changes as well", async () => {
    const rename = await svc.json("POST", "/api/auth/update-user", { headers: { cookie, origin: "https://evil.example" }, body: { name: "Mallory" } });
    expect(rename.status).toBe(403);
    const folder = await svc.json("POST", "/v1/folders", { headers: { cookie, origin: own }, body: { name: "Keep me" } });
    const remove = await svc.call("DELETE", `/v1/folders/${folder.body.id}`, { headers: { cookie, origin: "https://evil.example" } });
    expect(remove.status).toBe(403);
    expect((await svc.json("GET", "/api/auth/get-session", { token })).body.user.name).toBe("");
    expect((await svc.json("GET", `/v1/folders/${folder.body.id}`, { token })).status).toBe(200);
  });

  it("still takes the page's subscription-list upload", async () => {
    const fd = new FormData();
    fd.append("file", new File([`<?xml version="1.0"?><opml version="2.0"><head/><body><outline type="rss" text="One" xmlUrl="https://feeds.example.test/one.xml"/></body></opml>`], "feeds.opml", { type: "text/x-opml" }));
    const res = await svc.app.request(`${own}/v1/opml/preview`, { method: "POST", headers: { cookie, origin: own }, body: fd });
    expect(res.status).toBe(200);
  });

  // A page on the desktop program's port may read answers (CORS with credentials) and, on the
  // service's own address, is the same site: the browser attaches the cookie to its fetch.
  it.each([
    ["a page on the desktop program's port", "http://127.0.0.1:39871", false],
    ["a page on the desktop program's other name", "http://localhost:39871", false],
    ["a sandboxed frame", "null", false],
    ["a script on another site", "https://evil.example", false],
    ["the app's own page", own, true],
    ["a navigation or same-origin read (no Origin)", undefined, true],
  ])("reads the session and the library with the cookie from %s only when it is the app's own", async (_from, origin, signedIn) => {
    const headers: Record<string, string> = { cookie, ...(origin === undefined ? {} : { origin }) };
    const session = await svc.json("GET", "/api/auth/get-session", { headers });
    expect(session.body?.user?.email ?? null).toBe(signedIn ? email : null);
    expect((await svc.json("GET", "/v1/sidebar", { headers })).status).toBe(signedIn ? 200 : 401);
  });

  it("leaves requests without cookies as they were", async () => {
    const res = await svc.json("POST", "/v1/webhooks", { token, headers: { origin: "https://evil.example", "content-type": "text/plain" }, body: webhook });
    expect(res.status).toBe(201);
  });
});
