import type { Page } from "@playwright/test";
import {
  test,
  expect,
  callService as service,
  createVerifiedAccount,
  seriousViolations,
} from "./fixtures";

// Subscription-list import and export in the browser: a file with new,
// already subscribed, repeated, invalid and unreachable feeds previewed,
// imported and counted, its failures explained, the import rolled back, and
// the library exported as a download.

const PASSWORD = "correct horse battery";

const sidebar = (page: Page) =>
  page.locator("[aria-labelledby=sidebar-feeds-heading]");

function opml(outlines: string) {
  return `<?xml version="1.0"?><opml version="2.0"><head><title>Mine</title></head><body>${outlines}</body></opml>`;
}

/** Picks a file through the button's file chooser, as a user would. */
async function chooseFile(
  page: Page,
  button: string,
  name: string,
  text: string,
) {
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: button, exact: true }).click();
  await (
    await chooser
  ).setFiles({ name, mimeType: "text/xml", buffer: Buffer.from(text) });
}

test("opml: preview, import with every count, failures explained, rollback, export, accessibility", async ({
  page,
  origin,
  stack,
}) => {
  test.setTimeout(180_000);
  const email = `opml-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, PASSWORD);
  const feeds = `http://127.0.0.1:${stack.service.port}/demo/feeds`;
  const library = opml(`
    <outline text="Reading" title="Reading">
      <outline type="rss" text="Field Notes" xmlUrl="${feeds}/field-notes.xml"/>
      <outline type="rss" text="Gazette" xmlUrl="${feeds}/loopback-gazette.xml"/>
    </outline>
    <outline type="rss" text="Small Web" xmlUrl="${feeds}/small-web.json"/>
    <outline type="rss" text="Field Notes again" xmlUrl="${feeds}/field-notes.xml"/>
    <outline type="rss" text="Bad" xmlUrl="not a url"/>
    <outline type="rss" text="Missing" xmlUrl="${feeds}/missing.xml"/>`);
  const titles = async () =>
    (
      await service<{ subscriptions: { title: string }[] }>(
        page,
        "GET",
        "/v1/sidebar",
      )
    ).subscriptions
      .map((s) => s.title)
      .sort();

  await test.step("sign in, already subscribed to one feed of the file", async () => {
    await page.goto(`${origin}/sign-in`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByLabel("Password").press("Enter");
    await expect(
      page.getByRole("button", { name: "User menu" }).first(),
    ).toBeVisible();
    const found = await service<{ status: string; message: string }>(
      page,
      "POST",
      "/v1/discovery",
      { url: `${feeds}/small-web.json` },
    );
    expect(found.status, found.message).toBe("subscribed");
    expect(await titles()).toEqual(["Small Web Weekly"]);
  });

  await test.step("a file that is not OPML or XML is refused before any request", async () => {
    await page.goto(`${origin}/settings/account`);
    const previews: string[] = [];
    page.on(
      "request",
      (r) => r.url().includes("/opml/preview") && previews.push(r.url()),
    );
    await chooseFile(page, "Choose File", "feeds.txt", library);
    await expect(
      page.getByText("Please select an OPML or XML file"),
    ).toBeVisible();
    expect(previews).toEqual([]);
  });

  await test.step("a file with nothing new offers only Close", async () => {
    await chooseFile(
      page,
      "Choose File",
      "old.xml",
      opml(
        `<outline xmlUrl="${feeds}/small-web.json"/><outline xmlUrl="ftp://x"/>`,
      ),
    );
    const dialog = page.getByRole("dialog", { name: "No new feeds" });
    await expect(dialog).toContainText("Nothing new to add from this file");
    await expect(dialog.getByRole("listitem")).toHaveText([
      "0 New",
      "1 Subscribed",
      "0 Duplicates",
      "1 Invalid",
    ]);
    await expect(dialog.getByRole("button")).toHaveText(["Close"]);
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
  });

  let jobUrl = "";
  await test.step("the preview counts every kind of entry; importing opens the job", async () => {
    await chooseFile(page, "Choose File", "library.OPML", library);
    const dialog = page.getByRole("dialog", { name: "Import OPML" });
    await expect(dialog).toContainText("Add these feeds to your library");
    await expect(dialog.getByRole("listitem")).toHaveText([
      "3 New",
      "1 Subscribed",
      "1 Duplicate",
      "1 Invalid",
    ]);
    expect(await seriousViolations(page)).toEqual([]);
    await dialog.getByRole("button", { name: "Import 3 feeds" }).click();
    await expect(page).toHaveURL(/\/imports\/[0-9a-f-]{36}$/);
    jobUrl = page.url();
    await expect(
      page.getByRole("heading", { level: 1, name: "library.OPML" }),
    ).toBeVisible();
  });

  await test.step("the finished job shows every count and a short reason for each failure", async () => {
    // The page refetches every 5 s until the job ends.
    await expect(page.getByText("Partial", { exact: true })).toBeVisible({
      timeout: 30_000,
    });
    const summary = page.getByRole("region", { name: "Summary" });
    for (const [label, value] of [
      ["Imported", "2"],
      ["Duplicates", "2"],
      ["Failed", "2"],
    ]) {
      await expect(
        summary
          .locator("div")
          .filter({ has: page.locator("dt", { hasText: label }) })
          .locator("dd"),
      ).toHaveText(value);
    }
    await expect(summary.getByText("6 feeds in the file")).toBeVisible();
    await expect(summary.getByRole("progressbar")).toHaveCount(0);
    const rows = page
      .getByRole("region", { name: "Failed feeds" })
      .getByRole("row");
    await expect(rows).toHaveCount(3);
    await expect(rows.nth(1)).toContainText("Bad");
    await expect(rows.nth(1).getByRole("cell").nth(1)).toHaveText(
      "Invalid URL",
    );
    await expect(rows.nth(1).getByRole("link")).toHaveCount(0);
    await expect(rows.nth(2)).toContainText("Missing");
    await expect(rows.nth(2).getByRole("cell").nth(1)).toHaveText("Not found");
    await expect(rows.nth(2).getByRole("cell").nth(1)).toHaveAttribute(
      "title",
      /404/,
    );
    await expect(rows.nth(2).getByRole("link")).toHaveAttribute(
      "href",
      `${feeds}/missing.xml`,
    );
    expect(await seriousViolations(page)).toEqual([]);
    expect(await titles()).toEqual([
      "Small Web Weekly",
      "Tarvine Field Notes",
      "The Loopback Gazette",
    ]);
    // The sidebar learns of the new feeds without an alert stream in the browser.
    await sidebar(page).getByRole("button", { name: "Expand Reading" }).click();
    await expect(
      sidebar(page).getByRole("link", { name: /The Loopback Gazette/ }),
    ).toBeVisible();
  });

  await test.step("the history lists the import", async () => {
    await page.goto(`${origin}/imports`);
    const row = page.getByRole("row", { name: /library\.OPML/ });
    await expect(row).toContainText("Partial");
    expect(await seriousViolations(page)).toEqual([]);
    await row.getByRole("link", { name: "library.OPML" }).click();
    await expect(page).toHaveURL(jobUrl);
  });

  await test.step("rolling back removes exactly what the import added, from the keyboard", async () => {
    const rollback = page.getByRole("button", { name: "Rollback Import" });
    await rollback.focus();
    await page.keyboard.press("Enter");
    const confirm = page.getByRole("alertdialog", { name: "Rollback Import" });
    await expect(confirm).toContainText(
      "This will permanently delete all 2 feeds",
    );
    await confirm.getByRole("button", { name: "Rollback" }).focus();
    await page.keyboard.press("Enter");
    await expect(
      page.getByText("Import rolled back successfully"),
    ).toBeVisible();
    await expect(page).toHaveURL(`${origin}/imports`);
    await expect(
      page.getByRole("row", { name: /library\.OPML/ }),
    ).toContainText("Rolled Back");
    expect(await titles()).toEqual(["Small Web Weekly"]);
    await expect(
      sidebar(page).getByRole("link", { name: /The Loopback Gazette/ }),
    ).toHaveCount(0);
  });

  await test.step("export downloads the library as an OPML file", async () => {
    await page.goto(`${origin}/settings/account`);
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export OPML" }).click();
    await expect(
      page.getByText(
        "Export started. You will be notified when ready to download.",
      ),
    ).toBeVisible();
    const file = await download;
    expect(file.suggestedFilename()).toMatch(/^feeds-\d{4}-\d{2}-\d{2}\.opml$/);
    const text = await (await file.createReadStream()).toArray();
    const body = Buffer.concat(text).toString("utf8");
    expect(body).toContain(`xmlUrl="${feeds}/small-web.json"`);
    expect(body).not.toContain("field-notes.xml");
    await expect(
      page.getByText(`OPML file downloaded as ${file.suggestedFilename()}`),
    ).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);
  });
});
