import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { rateLimitStore } from "./rate-limit.js";
import { startTestService, type TestService } from "../test/harness.js";

describe("rate-limit windows in the database", () => {
  let svc: TestService;
  beforeAll(async () => {
    svc = await startTestService();
  });
  afterAll(async () => {
    await svc?.dispose();
  });

  it("allows up to the rule's count per key and window, says when to come back, and opens a new window after it", async () => {
    let now = 1_000_000;
    const store = rateLimitStore(svc.db, () => now);
    const rule = { window: 60, max: 3 };
    const steps: [string, number, { allowed: boolean; retryAfter: number | null }][] = [
      ["a", 0, { allowed: true, retryAfter: null }],
      ["a", 1_000, { allowed: true, retryAfter: null }],
      ["b", 1_000, { allowed: true, retryAfter: null }],
      ["a", 2_000, { allowed: true, retryAfter: null }],
      ["a", 30_500, { allowed: false, retryAfter: 30 }],
      ["a", 59_999, { allowed: false, retryAfter: 1 }],
      ["b", 59_999, { allowed: true, retryAfter: null }],
      ["a", 60_000, { allowed: true, retryAfter: null }],
    ];
    for (const [key, at, expected] of steps) {
      now = 1_000_000 + at;
      expect(await store.consume(key, rule), `${key} at ${at}`).toEqual(expected);
    }
  });

  it("lets no more than the budget through when requests arrive at once", async () => {
    const store = rateLimitStore(svc.db);
    const answers = await Promise.all(Array.from({ length: 20 }, () => store.consume("burst", { window: 60, max: 5 })));
    expect(answers.filter((a) => a.allowed)).toHaveLength(5);
  });
});

describe.runIf(!!inject("postgresAdminUrl"))("sign-in limits across instances", () => {
  let first: TestService;
  let second: TestService;
  const limits = { rateLimit: { enabled: true, window: 60, max: 1000, signInMax: 3 } };
  beforeAll(async () => {
    first = await startTestService(limits);
    second = await startTestService({ ...limits, database: first.settings.database });
  });
  afterAll(async () => {
    await second?.dispose();
    await first?.dispose();
  });

  it("count a client's attempts on every instance against one budget", async () => {
    const body = { email: "nobody@example.test", password: "wrong password" };
    const headers = { "x-forwarded-for": "203.0.113.9" };
    const statuses = [];
    for (const svc of [first, second, first, second]) statuses.push((await svc.call("POST", "/api/auth/sign-in/email", { body, headers })).status);
    expect(statuses).toEqual([401, 401, 401, 429]);
  });
});
