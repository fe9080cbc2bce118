import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { loadSettings, readBuildConfig, REPO_ROOT } from "../../env.js";
import { isOwnLoopbackHost } from "../../lib/client-address.js";
import { startTestService, type TestService } from "../../test/harness.js";

describe("the development helpers' host check", () => {
  it.each([
    ["127.0.0.1:39880", true],
    ["localhost:39880", true],
    ["LocalHost:39880", true],
    ["[::1]:39880", true],
    // A rebound name reaches the same socket but is not the service's own name.
    ["rebind.attacker.example:39880", false],
    ["localhost.attacker.example:39880", false],
    ["127.0.0.1.nip.example:39880", false],
    ["127.0.0.1:39881", false],
    ["127.0.0.1", false],
    ["127.0.0.2:39880", false],
    ["[::ffff:127.0.0.1]:39880", false],
    ["", false],
    [undefined, false],
  ])("Host %j allowed=%s", (host, allowed) => {
    expect(isOwnLoopbackHost(host, 39880)).toBe(allowed);
  });

  it("accepts a bare name on port 80", () => {
    expect(isOwnLoopbackHost("localhost", 80)).toBe(true);
  });
});

describe("/dev", () => {
  let svc: TestService;
  let release: TestService;
  beforeAll(async () => {
    svc = await startTestService();
    release = await startTestService({ devRoutes: false });
  });
  afterAll(async () => {
    await svc?.dispose();
    await release?.dispose();
  });

  it("answers the mailbox only under the service's own loopback name", async () => {
    const own = await svc.json("GET", "/dev/mailbox?email=nobody@example.test", { headers: { host: "localhost:39880" } });
    expect(own.status).toBe(200);
    const rebound = await svc.json("GET", "/dev/mailbox?email=nobody@example.test", { headers: { host: "rebind.attacker.example:39880" } });
    expect(rebound.status).toBe(403);
    expect(rebound.body.error).toBe("FORBIDDEN");
    const deliver = await svc.json("POST", "/dev/newsletters/deliver", {
      headers: { host: "rebind.attacker.example:39880" },
      body: { to: "x@newsletters.tarvine.localhost", subject: "s", html: "" },
    });
    expect(deliver.status).toBe(403);
  });

  it("does not exist outside the development configuration", async () => {
    for (const [method, path] of [
      ["GET", "/dev/mailbox?email=nobody@example.test"],
      ["POST", "/dev/newsletters/deliver"],
    ]) {
      const res = await release.json(method, path, { body: method === "POST" ? {} : undefined });
      expect(res.status).toBe(404);
      expect(res.body.error).toBe("NOT_FOUND");
    }
  });

  it("is on in the loopback configuration, off in release, and the environment decides over both", () => {
    expect(readBuildConfig().dev_routes).toBe(true);
    expect(readBuildConfig(join(REPO_ROOT, "config", "release.json")).dev_routes).toBe(false);
    expect(loadSettings({}, {}).devRoutes).toBe(true);
    expect(loadSettings({}, { TARVINE_SERVICE_DEV_ROUTES: "0" }).devRoutes).toBe(false);
  });
});
