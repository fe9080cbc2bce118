// Screenshots of the import and export screens at three widths, light and
// dark: the account settings' rows, the preview dialog, the history and a
// finished import with failed feeds. Not a test: a way to look at them.
//
//   node tools/opml-shots.mjs [output directory]     (default ../test-results/opml-screens)

import { mkdir } from "node:fs/promises";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM, startStack } from "../harness/stack.mjs";

const OUT = path.resolve(
  process.argv[2] ??
    path.join(
      import.meta.dirname ?? ".",
      "..",
      "..",
      "test-results",
      "opml-screens",
    ),
);
const WIDTHS = [1440, 1100, 700];
const SCHEMES = ["light", "dark"];

const stack = await startStack();
const browser = await chromium.launch(CHROMIUM);
const feeds = `http://127.0.0.1:${stack.service.port}/demo/feeds`;
const file = `<?xml version="1.0"?><opml version="2.0"><head/><body>
  <outline text="Reading"><outline text="Field Notes" xmlUrl="${feeds}/field-notes.xml"/><outline text="Gazette" xmlUrl="${feeds}/loopback-gazette.xml"/></outline>
  <outline text="Field Notes again" xmlUrl="${feeds}/field-notes.xml"/>
  <outline text="Bad" xmlUrl="not a url"/>
  <outline text="A feed that went away" xmlUrl="${feeds}/went-away.xml"/>
</body></opml>`;

async function signUp(context, email, password) {
  const headers = {
    origin: stack.web.origin,
    "content-type": "application/json",
  };
  const base = `${stack.web.origin}/api/auth`;
  const up = await context.request.post(`${base}/sign-up/email`, {
    headers,
    data: { email, password, name: "" },
  });
  if (!up.ok()) throw new Error(`sign-up: ${up.status()} ${await up.text()}`);
  const mail = await (
    await fetch(
      `${stack.service.origin}/dev/mailbox?email=${encodeURIComponent(email)}`,
    )
  ).json();
  const otp = mail.messages.find((m) => m.kind === "email-verification").code;
  const verified = await context.request.post(
    `${base}/email-otp/verify-email`,
    { headers, data: { email, otp } },
  );
  if (!verified.ok())
    throw new Error(`verify: ${verified.status()} ${await verified.text()}`);
}

try {
  await mkdir(OUT, { recursive: true });
  for (const scheme of SCHEMES) {
    for (const width of WIDTHS) {
      const context = await browser.newContext({
        viewport: { width, height: 900 },
        colorScheme: scheme,
      });
      await stack.routeContext(context);
      const page = await context.newPage();
      const shoot = async (name) => {
        await page.waitForTimeout(400);
        await page.screenshot({
          path: path.join(OUT, `${name}-${width}-${scheme}.png`),
        });
        console.log(`${name}-${width}-${scheme}.png`);
      };
      await signUp(
        context,
        `opml-shots-${scheme}-${width}@example.test`,
        "correct horse battery",
      );
      await page.goto(`${stack.web.origin}/imports`);
      await page.getByText("Run your first import").waitFor();
      await shoot("imports-empty");
      await page.goto(`${stack.web.origin}/settings/account`);
      await page.getByRole("button", { name: "Choose File" }).waitFor();
      await shoot("account-opml");
      const chooser = page.waitForEvent("filechooser");
      await page.getByRole("button", { name: "Choose File" }).click();
      await (
        await chooser
      ).setFiles({
        name: "my-subscriptions.opml",
        mimeType: "text/xml",
        buffer: Buffer.from(file),
      });
      await page.getByRole("dialog").waitFor();
      await shoot("preview");
      await page.getByRole("button", { name: /^Import \d+ feeds?$/ }).click();
      await page.waitForURL(/\/imports\/.+/);
      await page
        .getByText("Partial", { exact: true })
        .waitFor({ timeout: 30_000 });
      await shoot("import-job");
      await page.goto(`${stack.web.origin}/imports`);
      await page.getByRole("row", { name: /my-subscriptions/ }).waitFor();
      await shoot("imports");
      await context.close();
    }
  }
} finally {
  await browser.close();
  await stack.stop();
}
