import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "../../test/harness.js";
import { percentDecodePath, resolveWebPath } from "../../site/paths.js";

const FILES = [
  "index.html",
  "index.txt",
  "inbox.html",
  "inbox.txt",
  "feeds/__shell__.html",
  "feeds/__shell__.txt",
  "feeds/__shell__/read.html",
  "feeds/__shell__/read.txt",
  "settings/index.html",
  "_next/static/chunks/x.js",
  "_headers",
  "robots.txt",
];
const exists = (n: string) => FILES.includes(n);

describe("address resolution of the exported site", () => {
  it.each([
    ["/", false, "index.html", "text/html; charset=utf-8"],
    ["/inbox", false, "inbox.html", "text/html; charset=utf-8"],
    ["/inbox/", false, "inbox.html", "text/html; charset=utf-8"],
    ["/feeds/42", false, "feeds/__shell__.html", "text/html; charset=utf-8"],
    ["/feeds/42/read", false, "feeds/__shell__/read.html", "text/html; charset=utf-8"],
    ["/settings", false, "settings/index.html", "text/html; charset=utf-8"],
    ["/_next/static/chunks/x.js", false, "_next/static/chunks/x.js", "text/javascript; charset=utf-8"],
    ["/feeds/42.txt", true, "feeds/__shell__.txt", "text/x-component; charset=utf-8"],
    ["/feeds/42/read.txt", true, "feeds/__shell__/read.txt", "text/x-component; charset=utf-8"],
    ["/", true, "index.txt", "text/x-component; charset=utf-8"],
    ["/no/such/page", false, "index.html", "text/html; charset=utf-8"],
    ["/_headers", false, "index.html", "text/html; charset=utf-8"],
    ["/favicon.ico", false, "index.html", "image/x-icon"],
    ["/feeds/42/__next._tree.txt", true, "index.txt", "text/x-component; charset=utf-8"],
    ["///", false, "index.html", "text/html; charset=utf-8"],
    ["/feeds%2F42", false, "feeds/__shell__.html", "text/html; charset=utf-8"],
    // Names of an object's inherited members are not extensions.
    ["/a.constructor", false, "index.html", "text/html; charset=utf-8"],
    ["/a.__proto__", false, "index.html", "text/html; charset=utf-8"],
  ])("%s (flight=%s) serves %s as %s", (path, flight, file, type) => {
    expect(resolveWebPath(path, flight, exists)).toEqual({ kind: "file", file, type });
  });

  it.each([
    ["/inbox.txt", "/inbox"],
    ["/robots.txt", "/robots"],
  ])("redirects a document request for %s to %s", (path, location) => {
    expect(resolveWebPath(path, false, exists)).toEqual({ kind: "redirect", location });
  });

  it.each([
    ["%+F", "\x0f"],
    ["%zz", "%zz"],
    ["a%2", "a%2"],
    ["%E2%82%AC", "€"],
    ["%FF", "\ufffd"],
    ["a+b", "a+b"],
  ])("percent-decodes %s", (input, out) => {
    expect(percentDecodePath(input)).toBe(out);
  });
});

describe("browser mode", () => {
  let svc: TestService;
  let dir: string;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "tarvine-web-"));
    for (const f of FILES) {
      mkdirSync(dirname(join(dir, f)), { recursive: true });
      writeFileSync(join(dir, f), `content of ${f}`);
    }
    writeFileSync(join(tmpdir(), "tarvine-web-outside.html"), "secret");
    svc = await startTestService({ webOut: dir });
  });
  afterAll(async () => {
    await svc?.dispose();
    rmSync(dir, { recursive: true, force: true });
    rmSync(join(tmpdir(), "tarvine-web-outside.html"), { force: true });
  });

  it("serves the site on the service origin and keeps API misses as API errors", async () => {
    const page = await svc.call("GET", "/feeds/abc/read");
    expect(page.status).toBe(200);
    expect(await page.text()).toBe("content of feeds/__shell__/read.html");
    const flight = await svc.call("GET", "/inbox.txt", { headers: { rsc: "1" } });
    expect(flight.headers.get("content-type")).toBe("text/x-component; charset=utf-8");
    expect(await flight.text()).toBe("content of inbox.txt");
    const api = await svc.json("GET", "/v1/nothing-here", { headers: {} });
    expect(api.status).toBe(401);
    const health = await svc.json("GET", "/health");
    expect(health.body.status).toBe("ok");
    expect((await svc.json("GET", "/demo/feeds/nope.xml")).body.error).toBe("NOT_FOUND");
  });

  it("never reads outside the bundle", async () => {
    const res = await svc.call("GET", "/%2E%2E/tarvine-web-outside.html");
    expect(await res.text()).toBe("content of index.html");
  });
});
