/** A small client of the service's HTTP API for the cluster checks: JSON in and out, bearer token. */
export interface Answer<T = any> {
  status: number;
  body: T;
  headers: Headers;
}

export async function call<T = any>(
  origin: string,
  method: string,
  path: string,
  opts: { token?: string; body?: unknown; headers?: Record<string, string> } = {},
): Promise<Answer<T>> {
  const headers: Record<string, string> = { ...opts.headers };
  if (opts.token) headers.authorization = `Bearer ${opts.token}`;
  if (opts.body !== undefined) headers["content-type"] = "application/json";
  const res = await fetch(`${origin}${path}`, {
    method,
    headers,
    body: opts.body === undefined ? undefined : JSON.stringify(opts.body),
    signal: AbortSignal.timeout(30_000),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null, headers: res.headers };
}

/** Fails with what the service answered unless it is `status`. */
export function expectStatus(answer: Answer, status: number, what: string) {
  if (answer.status !== status) throw new Error(`${what}: expected ${status}, got ${answer.status} ${JSON.stringify(answer.body)}`);
  return answer;
}

export interface AlertStream {
  /** Resolves with the next event of that name (events before it are passed over), or fails after `timeoutMs`. */
  next(name: string, timeoutMs?: number): Promise<unknown>;
  /** Takes every event of that name received so far and not yet taken. */
  takeAll(name: string): unknown[];
  close(): void;
}

/** Holds the alert stream of the token's user open on one origin. */
export async function openAlertStream(origin: string, token: string): Promise<AlertStream> {
  const abort = new AbortController();
  const res = await fetch(`${origin}/notifications`, { headers: { authorization: `Bearer ${token}` }, signal: abort.signal });
  if (res.status !== 200 || !res.body) throw new Error(`alert stream at ${origin}: ${res.status}`);
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  const events: { name: string; data: unknown }[] = [];
  let wake = null as (() => void) | null;
  let buffer = "";
  let ended = false;
  void (async () => {
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, { stream: true });
        const blocks = buffer.split("\n\n");
        buffer = blocks.pop() ?? "";
        for (const block of blocks) {
          const name = /^event: (.*)$/m.exec(block)?.[1];
          const data = /^data: (.*)$/m.exec(block)?.[1];
          if (name) events.push({ name, data: data ? JSON.parse(data) : null });
        }
        wake?.();
      }
    } catch {
      // closed
    } finally {
      ended = true;
      wake?.();
    }
  })();
  return {
    async next(name, timeoutMs = 10_000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const i = events.findIndex((e) => e.name === name);
        if (i >= 0) return events.splice(0, i + 1).pop()!.data;
        if (ended) throw new Error(`alert stream at ${origin} ended before ${name}`);
        const left = deadline - Date.now();
        if (left <= 0) throw new Error(`no ${name} on the alert stream at ${origin} within ${timeoutMs} ms (saw ${events.map((e) => e.name).join(", ") || "nothing"})`);
        await new Promise<void>((resolve) => {
          wake = resolve;
          setTimeout(resolve, left);
        });
        wake = null;
      }
    },
    takeAll(name) {
      const taken = events.filter((e) => e.name === name).map((e) => e.data);
      events.splice(0, events.length, ...events.filter((e) => e.name !== name));
      return taken;
    },
    close() {
      abort.abort();
    },
  };
}

/**
 * Signs a new account up through one instance (its e-mail code is in that instance's mailbox),
 * verifies it and signs in there; answers the bearer token. `page` is the origin the requests say
 * they come from: Node's fetch marks them as a page's would (Sec-Fetch-Mode).
 */
export async function signUpAndSignIn(origin: string, page: string): Promise<{ email: string; token: string }> {
  const email = `cluster-${Date.now()}-${Math.random().toString(36).slice(2, 8)}@example.test`;
  const password = "correct horse battery";
  const headers = { origin: page };
  expectStatus(await call(origin, "POST", "/api/auth/sign-up/email", { body: { email, password, name: "" }, headers }), 200, "sign-up");
  const code = (await call(origin, "GET", `/dev/mailbox?email=${encodeURIComponent(email)}`)).body.messages?.[0]?.code;
  if (!code) throw new Error(`no sign-up code in the mailbox of ${origin}`);
  expectStatus(await call(origin, "POST", "/api/auth/email-otp/verify-email", { body: { email, otp: code }, headers }), 200, "verify");
  const signIn = expectStatus(await call(origin, "POST", "/api/auth/sign-in/email", { body: { email, password }, headers }), 200, "sign-in");
  const token = signIn.headers.get("set-auth-token");
  if (!token) throw new Error("sign-in gave no token");
  return { email, token };
}

/** An OPML file subscribing to `urls`. */
export function opmlOf(urls: string[]): string {
  const outlines = urls.map((url, n) => `<outline type="rss" text="Feed ${n}" xmlUrl="${url}"/>`).join("\n");
  return `<?xml version="1.0"?><opml version="2.0"><head><title>Cluster feeds</title></head><body>\n${outlines}\n</body></opml>`;
}

/** Uploads an OPML file of `urls` through `origin`; answers the import's id. */
export async function uploadOpml(origin: string, token: string, urls: string[]): Promise<string> {
  const form = new FormData();
  form.append("file", new Blob([opmlOf(urls)], { type: "text/x-opml" }), "cluster.opml");
  const res = await fetch(`${origin}/v1/opml/upload`, { method: "POST", headers: { authorization: `Bearer ${token}` }, body: form, signal: AbortSignal.timeout(30_000) });
  const body = (await res.json()) as { import_id?: string };
  if (res.status !== 202 || !body.import_id) throw new Error(`OPML upload: expected 202, got ${res.status} ${JSON.stringify(body)}`);
  return body.import_id;
}

export interface ImportStatus {
  status: string;
  total_feeds: number;
  imported_feeds: number;
  failed_feeds: number;
  duplicate_feeds: number;
  failed_feeds_log: { url: string; error: string }[];
}

/** Polls an import's status through `origin` until `done` says so; fails after `timeoutMs`. */
export async function waitForImport(origin: string, token: string, id: string, done: (s: ImportStatus) => boolean, timeoutMs = 180_000): Promise<ImportStatus> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const status = expectStatus(await call<ImportStatus>(origin, "GET", `/v1/opml/status/${id}`, { token }), 200, "import status").body;
    if (done(status)) return status;
    if (Date.now() > deadline) throw new Error(`import ${id} did not get there within ${timeoutMs} ms: ${JSON.stringify({ ...status, failed_feeds_log: status.failed_feeds_log.slice(0, 3) })}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

export const IMPORT_ENDED = new Set(["completed", "completed_with_errors", "failed", "rolled_back"]);

/** Asks `probe` every 200 ms until it answers something; fails after `ms`, saying what it waited for. */
export async function until<T>(probe: () => T | undefined | Promise<T | undefined>, what: string, ms = 60_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what} after ${ms} ms`);
    await new Promise((r) => setTimeout(r, 200));
  }
}
