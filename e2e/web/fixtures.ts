import AxeBuilder from "@axe-core/playwright";
import { test as base, expect, type Page, type Request } from "@playwright/test";
import { startStack } from "./harness/stack.mjs";

type Stack = Awaited<ReturnType<typeof startStack>>;

/** The running stack for a worker, and a page whose service traffic reaches it. */
export const test = base.extend<{ origin: string }, { stack: Stack; demo: boolean; serviceEnv: Record<string, string> }>({
  /** `test.use({ demo: true })`: the service starts with the demo account and its library. */
  demo: [false, { option: true, scope: "worker" }],
  /** More environment for the service (short schedules, loopback receivers). */
  serviceEnv: [{}, { option: true, scope: "worker" }],
  stack: [
    async ({ demo, serviceEnv }, use) => {
      const stack = await startStack({ demo, serviceEnv });
      try {
        await use(stack);
      } finally {
        await stack.stop();
      }
    },
    { scope: "worker" },
  ],
  /** A failed test's report says which of the page's requests were still waiting, and its last errors. */
  page: async ({ page }, use, testInfo) => {
    const waiting = new Map<Request, number>();
    const errors: string[] = [];
    page.on("request", (request) => waiting.set(request, Date.now()));
    page.on("requestfinished", (request) => waiting.delete(request));
    page.on("requestfailed", (request) => {
      waiting.delete(request);
      errors.push(`${request.method()} ${request.url()}: ${request.failure()?.errorText ?? "failed"}`);
    });
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(String(error)));
    await use(page);
    if (testInfo.status === testInfo.expectedStatus || page.isClosed()) return;
    const started = Date.now();
    // A page whose main thread is stuck answers late or not at all.
    const answered = await Promise.race([
      page.evaluate(() => true).then(() => `the page answered in ${Date.now() - started} ms`),
      new Promise<string>((done) => setTimeout(() => done("the page did not answer within 5 s"), 5_000)),
    ]).catch((error: unknown) => `the page could not answer: ${String(error)}`);
    const now = Date.now();
    const lines = [
      answered,
      ...[...waiting].map(([request, since]) => `waiting ${Math.round((now - since) / 1000)} s: ${request.method()} ${request.url()}`),
      ...errors.slice(-10),
    ];
    await testInfo.attach("page diagnostics", { body: lines.join("\n"), contentType: "text/plain" });
  },
  context: async ({ context, stack }, use) => {
    await stack.routeContext(context);
    await use(context);
  },
  origin: async ({ stack }, use) => {
    await use(stack.web.origin);
  },
});

export { expect };
/** RFC 6238 codes for authenticator secrets, shared with the service's tests. */
export { totp } from "../../contract/testing/totp";

/** The newest code the development mailbox holds for an address. */
export async function latestCode(serviceOrigin: string, email: string, kind = "email-verification"): Promise<string> {
  const answer = await fetch(`${serviceOrigin}/dev/mailbox?email=${encodeURIComponent(email)}`);
  const { messages } = (await answer.json()) as { messages: { kind: string; code: string }[] };
  const message = messages.find((m) => m.kind === kind);
  if (!message) throw new Error(`no ${kind} code for ${email}`);
  return message.code;
}

/** An account with a verified address, made directly against the service. */
export async function createVerifiedAccount(serviceOrigin: string, email: string, password: string): Promise<void> {
  const headers = { "content-type": "application/json", origin: serviceOrigin };
  const up = await fetch(`${serviceOrigin}/api/auth/sign-up/email`, { method: "POST", headers, body: JSON.stringify({ email, password, name: "" }) });
  if (!up.ok) throw new Error(`sign-up: ${up.status} ${await up.text()}`);
  const otp = await latestCode(serviceOrigin, email);
  const verified = await fetch(`${serviceOrigin}/api/auth/email-otp/verify-email`, { method: "POST", headers, body: JSON.stringify({ email, otp }) });
  if (!verified.ok) throw new Error(`verify: ${verified.status} ${await verified.text()}`);
}

/** Calls the service as the signed-in page would (same cookies, same origin); a refusal throws. */
export async function callService<T>(page: Page, method: string, apiPath: string, body?: unknown): Promise<T> {
  return page.evaluate(
    async ({ method, apiPath, body }) => {
      const answer = await fetch(apiPath, {
        method,
        credentials: "include",
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await answer.text();
      if (!answer.ok) throw new Error(`${method} ${apiPath}: ${answer.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    { method, apiPath, body },
  ) as Promise<T>;
}


/**
 * axe's serious and critical findings inside `selector`, one line each. `ownDocument` leaves frames
 * out: frames holding remote content may run no script, so axe cannot look into them.
 */
export async function seriousViolations(
  page: Page,
  selector = "main",
  { ownDocument = false }: { ownDocument?: boolean } = {},
): Promise<string[]> {
  let builder = new AxeBuilder({ page }).include(selector);
  if (ownDocument) builder = builder.options({ iframes: false }).setLegacyMode(true);
  const results = await builder.analyze();
  return results.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}
