// The loop every screenshot tool shares: a fresh reference service, then for
// each colour scheme and window width a browser context routed to it, handed
// to the tool's own description of what to show. Not a test: a way to look.
//
// A tool calls `takeShots({ dir, stack, axe }, async (view) => { ... })` and
// uses the view's helpers: `shoot(label, route?, ready?)`, `signUp(email)`,
// `signInDemo()` and `api(method, path, data)`.

import { mkdir } from "node:fs/promises";
import path from "node:path";
import AxeBuilder from "@axe-core/playwright";
import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";

export const WIDTHS = [1440, 1100, 700];
export const SCHEMES = ["light", "dark"];
export const PASSWORD = "correct horse battery";
const DEMO = { email: "demo@tarvine.local", password: "tarvine-demo" };

/** The output directory: the command line's argument at `argIndex`, else test-results/<dir>. */
export function outputDir(dir, argIndex = 2) {
  return path.resolve(process.argv[argIndex] ?? path.join(import.meta.dirname ?? ".", "..", "..", "test-results", dir));
}

/**
 * Runs `pass(view)` once per scheme and width. With `axe`, every shot is also
 * checked and axe's serious and critical findings are printed with it.
 */
export async function takeShots({ dir, argIndex, stack: stackOptions = {}, axe = false, settle = 400 }, pass) {
  const out = outputDir(dir, argIndex);
  const stack = await startStack(stackOptions);
  const browser = await chromium.launch(CHROMIUM);
  let findings = 0;
  try {
    await mkdir(out, { recursive: true });
    for (const scheme of SCHEMES) {
      for (const width of WIDTHS) {
        const context = await browser.newContext({ viewport: { width, height: 900 }, colorScheme: scheme });
        await stack.routeContext(context);
        const page = await context.newPage();
        const origin = stack.web.origin;
        const headers = { origin, "content-type": "application/json" };

        const shoot = async (label, route, ready) => {
          if (route) await page.goto(`${origin}${route}`);
          await page.waitForLoadState("networkidle");
          if (ready) await ready();
          await page.waitForTimeout(settle);
          const name = `${label}-${width}-${scheme}.png`;
          await page.screenshot({ path: path.join(out, name) });
          if (axe) findings += await reportFindings(page, name);
          console.log(name);
        };

        const signUp = async (email) => {
          const base = `${origin}/api/auth`;
          const up = await context.request.post(`${base}/sign-up/email`, {
            headers,
            data: { email, password: PASSWORD, name: "" },
          });
          if (!up.ok()) throw new Error(`sign-up: ${up.status()} ${await up.text()}`);
          const mailbox = await fetch(`${stack.service.origin}/dev/mailbox?email=${encodeURIComponent(email)}`);
          const otp = (await mailbox.json()).messages.find((m) => m.kind === "email-verification").code;
          const verified = await context.request.post(`${base}/email-otp/verify-email`, { headers, data: { email, otp } });
          if (!verified.ok()) throw new Error(`verify: ${verified.status()} ${await verified.text()}`);
        };

        const signInDemo = async () => {
          const answer = await context.request.post(`${origin}/api/auth/sign-in/email`, { headers, data: DEMO });
          if (!answer.ok()) throw new Error(`sign-in: ${answer.status()}`);
        };

        /** A call to the service's /v1 interface as the signed-in user; the answer's JSON, or null. */
        const api = async (method, p, data) => {
          const answer = await context.request.fetch(`${origin}/v1${p}`, { method, data, headers });
          return answer.json().catch(() => null);
        };

        await pass({ page, context, stack, origin, width, scheme, shoot, signUp, signInDemo, api });
        await context.close();
      }
    }
  } finally {
    await browser.close();
    await stack.stop();
  }
  if (axe) console.log(`${findings} serious or critical finding(s)`);
}

async function reportFindings(page, name) {
  // Frames hold remote content that may run no script: axe checks the page's own document.
  const results = await new AxeBuilder({ page }).options({ iframes: false }).setLegacyMode(true).analyze();
  const grave = results.violations.filter((v) => v.impact === "serious" || v.impact === "critical");
  for (const v of grave) {
    const where = v.nodes.map((n) => `${n.target.join(" ")} (${n.any[0]?.message ?? n.failureSummary})`);
    console.log(`  ${name}: ${v.id}: ${where.join(", ")}`);
  }
  return grave.length;
}
