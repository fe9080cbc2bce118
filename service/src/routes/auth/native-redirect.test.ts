import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { isAllowedDestination } from "../../auth/cookieless.js";
import { signedInUser, startTestService, type TestService } from "../../test/harness.js";

const ORIGINS = ["http://localhost:39871", "http://127.0.0.1:39880"];

describe("where a finished social sign-in may send the token", () => {
  it.each([
    ["tarvine://auth/callback", true],
    ["tarvine://auth/connect", true],
    ["TARVINE://auth/callback", true],
    ["http://localhost:39871/sso", true],
    ["http://127.0.0.1:39880/sso?redirect_url=%2Finbox", true],
    // Any other path of a trusted origin would hand the token to that page.
    ["http://127.0.0.1:39880/", false],
    ["http://127.0.0.1:39880/demo/field-notes/hostile-html", false],
    ["http://127.0.0.1:39880/images/aHR0cHM6Ly9ldmlsLmV4YW1wbGUv", false],
    ["http://localhost:39871/sso/", false],
    ["http://localhost:39871/SSO", false],
    ["http://localhost:39871/sso#x", false],
    ["http://attacker@localhost:39871/sso", false],
    ["http://localhost:39872/sso", false],
    ["https://evil.example/sso", false],
    ["tarvine://auth/callback?next=https://evil.example", false],
    ["tarvine://auth/elsewhere", false],
    ["tarvine://evil/callback", false],
    ["tarvine:auth/callback", false],
    ["javascript:alert(1)//tarvine://auth/callback", false],
    ["/sso", false],
    ["", false],
  ])("%j allowed=%s", (destination, allowed) => {
    expect(isAllowedDestination(destination, ORIGINS)).toBe(allowed);
  });
});

describe("native sign-in redirect", () => {
  let svc: TestService;
  let cookie: string;
  beforeAll(async () => {
    svc = await startTestService();
    const u = await signedInUser(svc);
    // A browser session, as the system browser has it at the end of a social sign-in.
    const res = await svc.call("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: u.password } });
    cookie = res.headers.getSetCookie().map((c) => c.split(";")[0]).join("; ");
    expect(cookie).toContain("session_token=");
  });
  afterAll(async () => {
    await svc?.dispose();
  });

  const redirect = (destination: string) =>
    svc.call("GET", `/api/auth/native-redirect?destination=${encodeURIComponent(destination)}`, { headers: { cookie } });

  it("sends the token to the program's own link", async () => {
    const res = await redirect("tarvine://auth/callback");
    expect(res.status).toBe(302);
    const location = new URL(res.headers.get("location")!);
    expect(`${location.protocol}//${location.host}${location.pathname}`).toBe("tarvine://auth/callback");
    expect(location.searchParams.get("token")).toBeTruthy();
  });

  it("sends the token to the service's own sign-in completion page", async () => {
    const res = await redirect("http://127.0.0.1:39880/sso");
    expect(res.status).toBe(302);
    expect(new URL(res.headers.get("location")!).searchParams.get("token")).toBeTruthy();
  });

  // The desktop page's port is a loopback port any local program may listen on.
  it.each(["http://127.0.0.1:39880/demo/", "http://127.0.0.1:39880/v1/sidebar", "tarvine://auth/callback/../steal", "http://127.0.0.1:39871/sso", "http://localhost:39871/sso"])(
    "refuses %s with an error and no token",
    async (destination) => {
      const res = await redirect(destination);
      expect(res.status).toBe(400);
      expect(res.headers.get("location")).toBeNull();
      const body = await res.json();
      expect(body).toMatchObject({ error: "INVALID_DESTINATION", message: "Destination not allowed" });
      expect(JSON.stringify(body)).not.toContain(cookie.split("session_token=")[1].split(";")[0]);
    },
  );
});
