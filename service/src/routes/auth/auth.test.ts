import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signedInUser, startTestService, type TestService } from "../../test/harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.dispose();
});

describe("password sign-up and bearer sessions", () => {
  it("verifies the e-mail with the mailbox code and hands out a bearer token", async () => {
    const email = "new.reader@example.test";
    const password = "a long enough password";
    const up = await svc.call("POST", "/api/auth/sign-up/email", { body: { email, password, name: "" } });
    expect(up.status).toBe(200);

    // Not verified yet: sign-in is refused with the code the pages look for.
    const early = await svc.json("POST", "/api/auth/sign-in/email", { body: { email, password } });
    expect(early.status).toBe(403);
    expect(early.body.code).toBe("EMAIL_NOT_VERIFIED");
    expect(early.body.error).toBe("EMAIL_NOT_VERIFIED");
    expect(early.res.headers.get("set-auth-token")).toBeNull();

    const mail = await svc.json("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`);
    expect(mail.status).toBe(200);
    const code = mail.body.messages[0].code as string;
    expect(code).toMatch(/^\d{6}$/);
    expect(svc.logs.some((l) => l.includes(email) && l.includes(code))).toBe(true);

    const wrong = await svc.json("POST", "/api/auth/email-otp/verify-email", {
      body: { email, otp: code === "000000" ? "111111" : "000000" },
    });
    expect(wrong.status).toBe(400);

    const ok = await svc.call("POST", "/api/auth/email-otp/verify-email", { body: { email, otp: code } });
    expect(ok.status).toBe(200);

    const signIn = await svc.call("POST", "/api/auth/sign-in/email", { body: { email, password } });
    expect(signIn.status).toBe(200);
    const token = signIn.headers.get("set-auth-token");
    expect(token).toBeTruthy();

    const session = await svc.json("GET", "/api/auth/get-session", { token: token! });
    expect(session.body.user.email).toBe(email);
    expect(session.body.user).toHaveProperty("createdAt");
  });

  it("refuses a wrong password without a token", async () => {
    const u = await signedInUser(svc);
    const res = await svc.json("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: "not the password" } });
    expect(res.status).toBe(401);
    expect(res.res.headers.get("set-auth-token")).toBeNull();
    expect(res.body).toMatchObject({ error: expect.any(String), message: expect.any(String), detail: expect.any(String) });
  });

  it("answers 401 with the error body on the API without a valid token", async () => {
    for (const token of [undefined, "garbage", "abc.def"]) {
      const res = await svc.json("GET", "/v1/sidebar", { token });
      expect(res.status).toBe(401);
      expect(res.body).toEqual({ error: "UNAUTHORIZED", message: expect.any(String), detail: expect.any(String) });
    }
  });

  it("ends the session at sign-out", async () => {
    const u = await signedInUser(svc);
    expect((await svc.call("GET", "/v1/sidebar", { token: u.token })).status).toBe(200);
    expect((await svc.call("POST", "/api/auth/sign-out", { token: u.token, body: {} })).status).toBe(200);
    expect((await svc.call("GET", "/v1/sidebar", { token: u.token })).status).toBe(401);
  });
});

describe("browser mode", () => {
  it("signs in with a session cookie on the service's own origin and reaches the API with it", async () => {
    const u = await signedInUser(svc);
    const origin = "http://127.0.0.1:39880";
    const res = await svc.call("POST", "/api/auth/sign-in/email", { body: { email: u.email, password: u.password }, headers: { origin } });
    const cookie = (res.headers.getSetCookie?.() ?? [res.headers.get("set-cookie") ?? ""])
      .map((c) => c.split(";")[0])
      .filter((c) => c.includes("session_token"))
      .join("; ");
    expect(cookie).toContain("session_token=");
    const side = await svc.call("GET", "/v1/sidebar", { headers: { cookie, origin } });
    expect(side.status).toBe(200);
    const out = await svc.call("POST", "/api/auth/sign-out", { body: {}, headers: { cookie, origin } });
    expect(out.status).toBe(200);
    expect((await svc.call("GET", "/v1/sidebar", { headers: { cookie } })).status).toBe(401);
  });
});

describe("cross-origin use from the desktop page", () => {
  it.each([
    ["http://localhost:39871", true],
    ["http://127.0.0.1:39871", true],
    ["http://evil.example", false],
  ])("preflight from %s allowed=%s", async (origin, allowed) => {
    const res = await svc.call("OPTIONS", "/api/auth/sign-in/email", {
      headers: { origin, "access-control-request-method": "POST", "access-control-request-headers": "authorization,content-type" },
    });
    expect(res.headers.get("access-control-allow-origin")).toBe(allowed ? origin : null);
    if (allowed) {
      expect(res.headers.get("access-control-allow-credentials")).toBe("true");
      expect(res.headers.get("access-control-allow-headers")?.toLowerCase()).toContain("authorization");
    }
  });

  it("keeps the CORS headers on error answers, so the page can read them", async () => {
    for (const [method, path, body] of [
      ["POST", "/api/auth/sign-in/email", { email: "nobody@example.test", password: "wrong password" }],
      ["GET", "/v1/sidebar", undefined],
    ] as const) {
      const res = await svc.call(method, path, { body, headers: { origin: "http://localhost:39871" } });
      expect(res.status).toBeGreaterThanOrEqual(400);
      expect(res.headers.get("access-control-allow-origin")).toBe("http://localhost:39871");
    }
  });

  it("exposes set-auth-token to the page", async () => {
    const u = await signedInUser(svc);
    const res = await svc.call("POST", "/api/auth/sign-in/email", {
      body: { email: u.email, password: u.password },
      headers: { origin: "http://localhost:39871" },
    });
    expect(res.headers.get("set-auth-token")).toBeTruthy();
    expect(res.headers.get("access-control-expose-headers")?.toLowerCase()).toContain("set-auth-token");
  });
});
