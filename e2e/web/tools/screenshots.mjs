// Screenshots of every screen at three widths, light and dark, against a
// fresh reference service. Not a test: a way to look at what the pages show.
//
//   node tools/screenshots.mjs [output directory]     (default ../test-results/screens)

import { mkdir } from "node:fs/promises";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";

const OUT = path.resolve(process.argv[2] ?? path.join(import.meta.dirname ?? ".", "..", "..", "test-results", "screens"));
const WIDTHS = [1440, 1100, 700];
const SCHEMES = ["light", "dark"];
const SIGNED_OUT = ["/sign-in", "/sign-up", "/reset-password", "/_not-found"];
const SIGNED_IN = ["/", "/inbox", "/feeds/demo", "/settings/preferences", "/contact", "/organization/feeds", "/settings/account"];

async function signUp(context, stack, email, password) {
  const headers = { origin: stack.web.origin, "content-type": "application/json" };
  const base = `${stack.web.origin}/api/auth`;
  const up = await context.request.post(`${base}/sign-up/email`, { headers, data: { email, password, name: "" } });
  if (!up.ok()) throw new Error(`sign-up: ${up.status()} ${await up.text()}`);
  const mail = await (await fetch(`${stack.service.origin}/dev/mailbox?email=${encodeURIComponent(email)}`)).json();
  const otp = mail.messages.find((m) => m.kind === "email-verification").code;
  const verified = await context.request.post(`${base}/email-otp/verify-email`, { headers, data: { email, otp } });
  if (!verified.ok()) throw new Error(`verify: ${verified.status()} ${await verified.text()}`);
}

const stack = await startStack();
const browser = await chromium.launch(CHROMIUM);
try {
  await mkdir(OUT, { recursive: true });
  for (const scheme of SCHEMES) {
    for (const width of WIDTHS) {
      const context = await browser.newContext({ viewport: { width, height: 900 }, colorScheme: scheme });
      await stack.routeContext(context);
      const page = await context.newPage();
      const shoot = async (route, label) => {
        await page.goto(`${stack.web.origin}${route}`);
        await page.waitForLoadState("networkidle");
        await page.waitForTimeout(400);
        const name = `${label ?? (route === "/" ? "start" : route.slice(1).replaceAll("/", "_"))}-${width}-${scheme}.png`;
        await page.screenshot({ path: path.join(OUT, name) });
        console.log(name);
      };
      for (const route of SIGNED_OUT) await shoot(route);
      await signUp(context, stack, `shots-${scheme}-${width}@example.test`, "correct horse battery");
      for (const route of SIGNED_IN) await shoot(route);
      // The user menu, open.
      await page.goto(`${stack.web.origin}/inbox`);
      await page.waitForLoadState("networkidle");
      const menu = page.getByRole("button", { name: width < 768 ? "Menu" : "User menu" }).first();
      await menu.click();
      if (width < 768) await page.getByRole("button", { name: "User menu" }).click();
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(OUT, `menu-${width}-${scheme}.png`) });
      if (width >= 768 && width < 1280) {
        // The compact sidebar's overlay with the full navigation.
        await page.keyboard.press("Escape");
        await page.getByRole("button", { name: "Expand sidebar" }).click();
        await page.waitForTimeout(300);
        await page.screenshot({ path: path.join(OUT, `overlay-${width}-${scheme}.png`) });
      }
      await context.close();
    }
  }
} finally {
  await browser.close();
  await stack.stop();
}
