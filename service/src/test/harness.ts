import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Settings } from "../env.js";
import { createService, type Service } from "../service.js";

export interface TestService extends Service {
  logs: string[];
  dispose(): Promise<void>;
  /** Calls the app in process, with JSON in and the bearer token attached when given. */
  call(method: string, path: string, opts?: { token?: string; body?: unknown; headers?: Record<string, string> }): Promise<Response>;
  json<T = any>(method: string, path: string, opts?: { token?: string; body?: unknown; headers?: Record<string, string> }): Promise<{ status: number; body: T; res: Response }>;
}

/** A service on a fresh temporary SQLite file, with the scheduler and demo seeding off. */
export async function startTestService(overrides: Partial<Settings> = {}): Promise<TestService> {
  const dir = mkdtempSync(join(tmpdir(), "tarvine-service-test-"));
  const logs: string[] = [];
  const svc = await createService({
    settings: {
      dataDir: dir,
      refreshMinutes: 0,
      seedDemo: false,
      rateLimit: { enabled: true, window: 60, max: 10000, signInMax: 10000 },
      ...overrides,
    },
    log: (l) => logs.push(l),
  });
  const call: TestService["call"] = (method, path, opts = {}) => {
    const headers: Record<string, string> = { ...(opts.headers ?? {}) };
    if (opts.token) headers.authorization = `Bearer ${opts.token}`;
    let body: string | undefined;
    if (opts.body !== undefined) {
      body = typeof opts.body === "string" ? opts.body : JSON.stringify(opts.body);
      headers["content-type"] ??= "application/json";
    }
    return Promise.resolve(svc.app.request(`http://127.0.0.1:39880${path}`, { method, headers, body }));
  };
  return {
    ...svc,
    logs,
    call,
    async json(method, path, opts) {
      const res = await call(method, path, opts);
      const text = await res.text();
      return { status: res.status, body: text ? JSON.parse(text) : null, res };
    },
    async dispose() {
      await svc.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

let counter = 0;

/** Signs up, verifies the e-mail with the code from the mailbox and signs in; answers the token. */
export async function signedInUser(svc: TestService, email = `reader${++counter}-${Date.now()}@example.test`) {
  const password = "correct horse battery";
  const up = await svc.call("POST", "/api/auth/sign-up/email", { body: { email, password, name: "" } });
  if (up.status !== 200) throw new Error(`sign-up failed: ${up.status} ${await up.text()}`);
  const code = svc.mailbox.for(email)[0]?.code;
  if (!code) throw new Error("no code in mailbox");
  const verify = await svc.call("POST", "/api/auth/email-otp/verify-email", { body: { email, otp: code } });
  if (verify.status !== 200) throw new Error(`verify failed: ${verify.status} ${await verify.text()}`);
  const res = await svc.call("POST", "/api/auth/sign-in/email", { body: { email, password } });
  const token = res.headers.get("set-auth-token");
  if (!token) throw new Error(`sign-in gave no token: ${res.status} ${await res.text()}`);
  const me = await svc.json("GET", "/api/auth/get-session", { token });
  return { email, password, token, userId: me.body.user.id as string };
}
