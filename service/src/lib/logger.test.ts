import { Hono } from "hono";
import { pino } from "pino";
import { describe, expect, it } from "vitest";
import { logLevelFrom, requestLogging } from "./logger.js";

describe("log level", () => {
  it.each([
    ["nothing set outside tests", {}, "info"],
    ["nothing set under Vitest", { VITEST: "true" }, "warn"],
    ["a level named, even under Vitest", { VITEST: "true", TARVINE_SERVICE_LOG_LEVEL: "debug" }, "debug"],
    ["a level in capitals with spaces", { TARVINE_SERVICE_LOG_LEVEL: " Silent " }, "silent"],
    ["an empty value", { TARVINE_SERVICE_LOG_LEVEL: "" }, "info"],
  ])("%s", (_case, env, level) => {
    expect(logLevelFrom(env)).toBe(level);
  });

  it("refuses an unknown level and names the choices", () => {
    expect(() => logLevelFrom({ TARVINE_SERVICE_LOG_LEVEL: "verbose" })).toThrow(/TARVINE_SERVICE_LOG_LEVEL must be one of .*info.*"verbose"/);
  });
});

describe("request logging", () => {
  it("logs each answered request once, without its query string", async () => {
    const lines: Record<string, unknown>[] = [];
    const log = pino({ level: "info" }, { write: (line: string) => void lines.push(JSON.parse(line)) });
    const app = new Hono();
    app.use("*", requestLogging(log));
    app.get("/mailbox", (c) => c.json({ ok: true }));

    expect((await app.request("/mailbox?email=a%40example.com")).status).toBe(200);
    expect((await app.request("/missing")).status).toBe(404);

    expect(lines).toHaveLength(2);
    expect(lines[0]).toMatchObject({ msg: "request", method: "GET", path: "/mailbox", status: 200 });
    expect(lines[1]).toMatchObject({ path: "/missing", status: 404 });
    expect(JSON.stringify(lines)).not.toContain("example.com");
  });
});
