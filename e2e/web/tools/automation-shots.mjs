// Screenshots of the automation screens at three widths, light and dark, with
// a webhook that has deliveries, a linked service and an API key. Not a test:
// a way to look at what the pages show.
//
//   node tools/automation-shots.mjs [output directory]     (default ../test-results/automation)

import { mkdir } from "node:fs/promises";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";

const OUT = path.resolve(process.argv[2] ?? path.join(import.meta.dirname ?? ".", "..", "..", "test-results", "automation"));
const WIDTHS = [1440, 1100, 700];
const SCHEMES = ["light", "dark"];

const stack = await startStack({ serviceEnv: { TARVINE_SERVICE_WEBHOOK_RETRY_MS: "", TARVINE_SERVICE_AUTH_RATE_LIMIT: "0" } });
const browser = await chromium.launch(CHROMIUM);
try {
  await mkdir(OUT, { recursive: true });
  for (const scheme of SCHEMES) {
    for (const width of WIDTHS) {
      const context = await browser.newContext({ viewport: { width, height: 900 }, colorScheme: scheme });
      await stack.routeContext(context);
      const headers = { origin: stack.web.origin, "content-type": "application/json" };
      const email = `automation-${scheme}-${width}@example.test`;
      const auth = `${stack.web.origin}/api/auth`;
      await context.request.post(`${auth}/sign-up/email`, { headers, data: { email, password: "correct horse battery", name: "" } });
      const mail = await (await fetch(`${stack.service.origin}/dev/mailbox?email=${encodeURIComponent(email)}`)).json();
      const otp = mail.messages.find((m) => m.kind === "email-verification").code;
      await context.request.post(`${auth}/email-otp/verify-email`, { headers, data: { email, otp } });
      const api = (method, p, data) => context.request.fetch(`${stack.web.origin}/v1${p}`, { method, headers, data });
      const page = await context.newPage();
      const shoot = async (name) => {
        await page.waitForLoadState("networkidle");
        await page.waitForTimeout(400);
        await page.screenshot({ path: path.join(OUT, `${name}-${width}-${scheme}.png`) });
        console.log(`${name}-${width}-${scheme}.png`);
      };
      await page.goto(`${stack.web.origin}/automation/webhooks`);
      await shoot("webhooks-empty");
      await page.getByRole("button", { name: "Create webhook" }).first().click();
      await shoot("webhook-form");
      await page.keyboard.press("Escape");
      const hook = await (await api("POST", "/webhooks", { url: "https://hooks.example.test/catch/123", name: "Zapier catch", events: ["article.new", "subscription.added"] })).json();
      await api("POST", "/webhooks", { url: "https://n8n.example.test/webhook/abc", events: ["article.starred"] });
      await api("PATCH", `/webhooks/${hook.id}`, {});
      await api("POST", `/webhooks/${hook.id}/test`, {});
      await page.goto(`${stack.web.origin}/automation/webhooks`);
      await shoot("webhooks");
      await page.goto(`${stack.web.origin}/webhooks/${hook.id}`);
      await shoot("webhook-detail");
      await api("POST", "/integrations/readwise", { config: { access_token: "x" } });
      await page.goto(`${stack.web.origin}/automation/integrations`);
      await shoot("integrations");
      await context.request.post(`${auth}/my-api-key/create`, { headers, data: { name: "scripts" } });
      await page.goto(`${stack.web.origin}/automation/api-keys`);
      await shoot("api-keys");
      await context.close();
    }
  }
} finally {
  await browser.close();
  await stack.stop();
}
