import path from "node:path";
import { describe, expect, it } from "vitest";
import { loadPublicEnv, publicEnvFromConfig } from "./build-config";

const configDir = path.join(__dirname, "..", "..", "config");

const complete = {
  api_base: "http://127.0.0.1:39880",
  alert_origin: "http://127.0.0.1:39881",
  web_origin: "https://tarvine.example",
  web_origin_dev: "http://localhost:39880",
  auth_base: "http://127.0.0.1:39880/api/auth",
  docs_url: "https://tarvine.example/docs",
  apps_url: "https://tarvine.example/download",
  update_manifest: "not used by the pages",
};

describe("publicEnvFromConfig", () => {
  it("maps each address to its own page variable", () => {
    expect(publicEnvFromConfig(complete)).toEqual({
      NEXT_PUBLIC_TARVINE_API_BASE: "http://127.0.0.1:39880",
      NEXT_PUBLIC_TARVINE_ALERT_ORIGIN: "http://127.0.0.1:39881",
      NEXT_PUBLIC_TARVINE_WEB_ORIGIN: "https://tarvine.example",
      NEXT_PUBLIC_TARVINE_WEB_ORIGIN_DEV: "http://localhost:39880",
      NEXT_PUBLIC_TARVINE_AUTH_BASE: "http://127.0.0.1:39880/api/auth",
      NEXT_PUBLIC_TARVINE_DOCS_URL: "https://tarvine.example/docs",
      NEXT_PUBLIC_TARVINE_APPS_URL: "https://tarvine.example/download",
      NEXT_PUBLIC_TARVINE_CAPTCHA_SITE_KEY: "",
    });
  });

  it.each([
    ["absent", undefined, ""],
    ["empty", "", ""],
    ["a site key", "1x00000000000000000000AA", "1x00000000000000000000AA"],
  ])("takes the captcha site key when %s", (_label, key, expected) => {
    expect(publicEnvFromConfig({ ...complete, captcha_site_key: key }).NEXT_PUBLIC_TARVINE_CAPTCHA_SITE_KEY).toBe(
      expected,
    );
  });

  it.each([
    ["a missing address", { ...complete, auth_base: undefined }, /"auth_base" is missing/],
    ["an empty address", { ...complete, api_base: "" }, /"api_base" is missing/],
    ["a number", { ...complete, alert_origin: 39881 }, /"alert_origin" is missing or not a text/],
    ["a relative address", { ...complete, web_origin: "/app" }, /"web_origin" is not an absolute address/],
    ["another scheme", { ...complete, web_origin_dev: "ftp://localhost" }, /"web_origin_dev" must be an http or https/],
    ["a missing documentation address", { ...complete, docs_url: undefined }, /"docs_url" is missing/],
    [
      "a site key of the wrong length",
      { ...complete, captcha_site_key: "0x4AAAA" },
      /"captcha_site_key" must be empty or a 24-character/,
    ],
    ["a site key with spaces", { ...complete, captcha_site_key: "1x000000000000000000 0AA" }, /"captcha_site_key"/],
    ["a site key that is not a text", { ...complete, captcha_site_key: true }, /"captcha_site_key"/],
    ["an array", [complete], /expected a JSON object/],
    ["null", null, /expected a JSON object/],
  ])("rejects %s", (_label, config, message) => {
    expect(() => publicEnvFromConfig(config)).toThrow(message);
  });
});

describe("loadPublicEnv", () => {
  // The committed configurations are what every build uses; a typo in one
  // of them should fail here rather than in a shipped bundle.
  it.each(["default", "release"])("accepts the committed %s configuration", (name) => {
    const env = loadPublicEnv(configDir, name);
    expect(Object.keys(env)).toHaveLength(8);
  });

  it("puts the release build on https only", () => {
    const { NEXT_PUBLIC_TARVINE_CAPTCHA_SITE_KEY: _siteKey, ...addresses } = loadPublicEnv(configDir, "release");
    for (const value of Object.values(addresses)) {
      expect(new URL(value).protocol).toBe("https:");
    }
  });

  it.each(["../config/default", "default.json", "Release", ""])("refuses the name %j", (name) => {
    expect(() => loadPublicEnv(configDir, name)).toThrow(/TARVINE_CONFIG/);
  });
});
