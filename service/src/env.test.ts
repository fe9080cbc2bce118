import { describe, expect, it } from "vitest";
import { loadSettings, userDataDir } from "./env.js";

describe("settings", () => {
  it("listens where the build configuration points and allows the desktop page's origins", () => {
    const s = loadSettings({}, { HOME: "/home/x" });
    expect([s.host, s.port, s.publicOrigin]).toEqual(["127.0.0.1", 39880, "http://127.0.0.1:39880"]);
    expect(s.corsOrigins).toEqual(expect.arrayContaining(["http://localhost:39871", "http://127.0.0.1:39871"]));
  });

  it.each([
    [{ XDG_DATA_HOME: "/data" }, "/data/tarvine-service"],
    [{ XDG_DATA_HOME: "relative/dir" }, `${process.env.HOME ?? ""}/.local/share/tarvine-service`],
    [{}, `${process.env.HOME ?? ""}/.local/share/tarvine-service`],
  ])("data directory for %j is %s", (env, dir) => {
    expect(userDataDir(env as NodeJS.ProcessEnv)).toBe(dir);
  });

  it.each([
    [{}, { enabled: true, signInMax: 30 }],
    [{ TARVINE_SERVICE_AUTH_RATE_LIMIT: "0" }, { enabled: false }],
    [{ TARVINE_SERVICE_AUTH_RATE_LIMIT: "500" }, { enabled: true, signInMax: 500 }],
  ])("rate limit from %j", (env, expected) => {
    expect(loadSettings({}, env as NodeJS.ProcessEnv).rateLimit).toMatchObject(expected);
  });

  it("moves the public origin with a port chosen in the environment and refuses a bad one", () => {
    expect(loadSettings({}, { TARVINE_SERVICE_PORT: "40001" }).publicOrigin).toBe("http://127.0.0.1:40001");
    expect(() => loadSettings({}, { TARVINE_SERVICE_PORT: "http" })).toThrow();
  });
});
