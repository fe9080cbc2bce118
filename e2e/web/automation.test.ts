import { createServer, type IncomingHttpHeaders } from "node:http";
import type { Page } from "@playwright/test";
import { Webhook } from "standardwebhooks";
import { test as base, expect, callService as service, createVerifiedAccount, seriousViolations } from "./fixtures";

// The automation screens in a browser against the reference service: a
// webhook created from its form (its secret shown once) delivering a signed
// test event to a loopback receiver that verifies it as Standard Webhooks
// describe, the event log, a broken receiver retried on a short schedule
// until the service switches the webhook off, the edit form sending only what
// changed, an API key shown once and working, a read-later link made after
// the identity check, and axe on every screen.

const PASSWORD = "correct horse battery";

interface Receiver {
  origin: string;
  /** The secret deliveries are verified with; set once the webhook exists. */
  secret: string;
  /** The status the receiver answers with. */
  answer: number;
  deliveries: { id: string; type: string; verified: boolean }[];
  close(): Promise<void>;
}

function verified(secret: string, body: string, headers: IncomingHttpHeaders): boolean {
  if (!secret) return false;
  try {
    new Webhook(secret).verify(body, headers as Record<string, string>);
    return true;
  } catch {
    return false;
  }
}

async function startReceiver(): Promise<Receiver> {
  const receiver: Omit<Receiver, "origin" | "close"> = { secret: "", answer: 200, deliveries: [] };
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      const type = (() => {
        try {
          return String(JSON.parse(body).type);
        } catch {
          return "";
        }
      })();
      receiver.deliveries.push({ id: String(req.headers["webhook-id"]), type, verified: verified(receiver.secret, body, req.headers) });
      res.writeHead(receiver.answer).end();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as { port: number };
  return Object.assign(receiver, {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  });
}

const test = base.extend<object, { receiver: Receiver }>({
  receiver: [
    async ({}, use) => {
      const receiver = await startReceiver();
      try {
        await use(receiver);
      } finally {
        await receiver.close();
      }
    },
    { scope: "worker" },
  ],
  // Retries a few hundred milliseconds apart, and switched off after the third failure in a row.
  serviceEnv: [
    async ({ receiver }, use) =>
      use({
        TARVINE_SERVICE_FETCH_ALLOW_ORIGINS: receiver.origin,
        TARVINE_SERVICE_WEBHOOK_RETRY_MS: "300,300",
        TARVINE_SERVICE_WEBHOOK_DISABLE_AFTER: "3",
        TARVINE_SERVICE_AUTH_RATE_LIMIT: "0",
      }),
    { scope: "worker" },
  ],
});

async function verifyIdentity(page: Page) {
  const dialog = page.getByRole("dialog", { name: "Confirm Your Identity" });
  await dialog.getByLabel("Password").fill(PASSWORD);
  await dialog.getByRole("button", { name: "Confirm" }).click();
  await expect(dialog).toBeHidden();
}

test("automation: a signed webhook, retries to disabling, the edit diff, an API key shown once, a link", async ({
  page,
  origin,
  stack,
  receiver,
}) => {
  test.setTimeout(180_000);
  const email = `automation-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, PASSWORD);
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  const webhookWrites: { method: string; body: string | null }[] = [];
  page.on("request", (request) => {
    if (/\/v1\/webhooks(\/[^/]+)?$/.test(new URL(request.url()).pathname) && request.method() !== "GET") {
      webhookWrites.push({ method: request.method(), body: request.postData() });
    }
  });
  let hookId = "";

  await test.step("sign in; the webhooks tab starts empty", async () => {
    await page.goto(`${origin}/sign-in`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByLabel("Password").press("Enter");
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
    await page.goto(`${origin}/automation/webhooks`);
    await expect(page).toHaveTitle("Webhooks | Tarvine");
    await expect(page.getByRole("heading", { name: "Create your first webhook" })).toBeVisible();
    await expect(page.getByRole("link", { name: "Webhooks" })).toHaveAttribute("aria-current", "page");
    expect(await seriousViolations(page)).toEqual([]);
  });

  await test.step("create a webhook: its secret is shown once", async () => {
    await page.getByRole("button", { name: "Create webhook" }).click();
    const form = page.getByRole("dialog", { name: "Create webhook" });
    await form.getByLabel("Endpoint URL").fill(`${receiver.origin}/hook`);
    await form.getByLabel("Name").fill("  ");
    await form.getByLabel("All events").check();
    expect(await seriousViolations(page)).toEqual([]);
    await form.getByRole("button", { name: "Create webhook" }).click();
    const shown = page.getByRole("dialog", { name: "Webhook created" });
    await expect(shown.getByText("You will not be able to see it again")).toBeVisible();
    await expect(shown.getByText("Verify deliveries using the Standard Webhooks spec (v1, HMAC-SHA256)")).toBeVisible();
    receiver.secret = (await shown.getByLabel("Signing secret").textContent()) ?? "";
    expect(receiver.secret).toMatch(/^whsec_/);
    // A blank name is not sent at all.
    expect(JSON.parse(webhookWrites.at(-1)?.body ?? "{}")).toEqual({
      url: `${receiver.origin}/hook`,
      events: expect.arrayContaining(["article.new", "newsletter.new"]),
    });
    await shown.getByRole("button", { name: "Done" }).click();
    await expect(shown).toBeHidden();
    await expect(page.getByText(receiver.secret)).toHaveCount(0);
    const row = page.getByRole("list", { name: "Webhooks" }).getByRole("listitem");
    await expect(row).toHaveCount(1);
    await expect(row.getByText("Active")).toBeVisible();
    const hooks = await service<{ data: { id: string }[] }>(page, "GET", "/v1/webhooks");
    hookId = hooks.data[0].id;
  });

  await test.step("a test event reaches the receiver signed, and shows in the event log", async () => {
    await page.getByRole("link", { name: `${receiver.origin}/hook` }).click();
    await expect(page).toHaveURL(new RegExp(`/webhooks/${hookId}$`));
    await expect(page.getByText("Deliveries will appear here when your events fire.")).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);
    await page.getByRole("button", { name: "Send test event" }).click();
    await expect(page.getByText("Test event sent")).toBeVisible();
    expect(receiver.deliveries).toEqual([expect.objectContaining({ type: "webhook.test", verified: true })]);
    const log = page.getByRole("list", { name: "Deliveries" }).getByRole("listitem");
    await expect(log).toHaveCount(1);
    await expect(log.first()).toContainText("Test event");
    await expect(log.first()).toContainText("Delivered");
    await expect(log.first()).toContainText("HTTP 200");
  });

  await test.step("a broken receiver: retried on the schedule, then the webhook is switched off", async () => {
    receiver.answer = 500;
    await page.getByRole("button", { name: "Send test event" }).click();
    await expect(page.getByText("Test event sent")).toBeVisible();
    // The first attempt and two retries, each signed as the first.
    await expect.poll(() => receiver.deliveries.length, { timeout: 15_000 }).toBe(4);
    const failing = receiver.deliveries.slice(1);
    expect(new Set(failing.map((d) => d.id)).size).toBe(1);
    expect(failing.every((d) => d.verified)).toBe(true);
    await page.reload();
    await expect(page.getByText("Disabled after repeated delivery failures")).toBeVisible();
    const log = page.getByRole("list", { name: "Deliveries" }).getByRole("listitem");
    await expect(log.first()).toContainText("Failed");
    await expect(log.first()).toContainText("3 attempts");
    await page.getByLabel("Filter by status").selectOption("failed");
    await expect(log).toHaveCount(1);
    await page.getByLabel("Filter by status").selectOption("success");
    await expect(log).toHaveCount(1);
    await expect(log.first()).toContainText("Delivered");
    await page.getByLabel("Filter by event").selectOption("article.new");
    await expect(page.getByText("No deliveries matching these filters.")).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);
  });

  await test.step("resume it; editing without a change sends nothing, a new name sends only the name", async () => {
    receiver.answer = 200;
    await page.getByRole("button", { name: "Resume" }).click();
    await expect(page.getByText("Webhook resumed")).toBeVisible();
    const before = webhookWrites.length;
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    const form = page.getByRole("dialog", { name: "Edit webhook" });
    await form.getByRole("button", { name: "Save changes" }).click();
    await expect(form).toBeHidden();
    expect(webhookWrites.length).toBe(before);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await form.getByLabel("Name").fill("Receiver");
    await form.getByRole("button", { name: "Save changes" }).click();
    await expect(page.getByText("Webhook updated")).toBeVisible();
    expect(webhookWrites.slice(before).map((w) => [w.method, JSON.parse(w.body ?? "null")])).toEqual([["PATCH", { name: "Receiver" }]]);
    await expect(page.getByRole("heading", { level: 1, name: "Receiver" })).toBeVisible();
  });

  await test.step("an API key: created after the identity check, shown once, and it works", async () => {
    await page.goto(`${origin}/automation/api-keys`);
    await expect(page.getByRole("heading", { name: "Create your first API key" })).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);
    await page.getByRole("button", { name: "Create API key" }).click();
    await verifyIdentity(page);
    const form = page.getByRole("dialog", { name: "Create API key" });
    await form.getByLabel("Name").fill("scripts");
    await form.getByRole("button", { name: "Create API key" }).click();
    const shown = page.getByRole("dialog", { name: "API key created" });
    await expect(shown.getByText("You will not be able to see it again")).toBeVisible();
    const key = (await shown.getByLabel("API key").textContent()) ?? "";
    expect(key.length).toBeGreaterThan(20);
    await page.keyboard.press("Escape");
    await expect(shown).toBeHidden();
    await expect(page.getByText(key)).toHaveCount(0);
    const row = page.getByRole("list", { name: "API keys" }).getByRole("listitem");
    await expect(row).toHaveCount(1);
    await expect(row).toContainText("scripts");
    await expect(row).toContainText("Never used");
    const withKey = await fetch(`${stack.service.origin}/v1/webhooks`, { headers: { "x-api-key": key } });
    expect(withKey.status).toBe(200);
    expect(((await withKey.json()) as { data: unknown[] }).data).toHaveLength(1);
  });

  await test.step("link a read-later service after the identity check", async () => {
    await page.goto(`${origin}/automation/integrations`);
    await expect(page.getByRole("list", { name: "Integrations" }).getByRole("listitem")).toHaveCount(4);
    expect(await seriousViolations(page)).toEqual([]);
    await page.getByRole("button", { name: "Link Readwise" }).click();
    await verifyIdentity(page);
    const form = page.getByRole("dialog", { name: "Link Readwise" });
    await form.getByLabel("Access token").fill("rw-journey-token");
    expect(await seriousViolations(page)).toEqual([]);
    await form.getByRole("button", { name: "Link" }).click();
    await expect(page.getByText("Readwise linked")).toBeVisible();
    const readwise = page.getByRole("listitem").filter({ hasText: "Readwise" });
    await expect(readwise.getByText("Linked", { exact: true })).toBeVisible();
    await expect(readwise.getByRole("button", { name: "Unlink Readwise" })).toBeVisible();
  });

  expect(pageErrors).toEqual([]);
});
