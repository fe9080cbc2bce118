import type { Page } from "@playwright/test";
import { test, expect, callService as service, createVerifiedAccount, seriousViolations } from "./fixtures";

// What a newcomer reaches through menus and buttons alone, never by typing an
// address: Preferences from the user menu (the chosen theme applied, again at
// a fresh load and in a browser that never saw it), adding a feed from the
// sidebar's Add at 1440 px and from the compact rail and the organization
// tables, and the welcome screen's OPML import, which gives way to the library
// once the import has finished.

test.use({ demo: true });

const DEMO = { email: "demo@tarvine.local", password: "tarvine-demo" };
const PASSWORD = "correct horse battery";

async function signIn(page: Page, origin: string, email: string, password: string) {
  await page.goto(`${origin}/sign-in`);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password").fill(password);
  await page.getByLabel("Password").press("Enter");
  await expect(page.getByRole("button", { name: /^User menu/ }).first()).toBeVisible();
}

const html = (page: Page) => page.locator("html");

/** A feed's row in the sidebar tree; one without a folder sits under "Uncategorized", which may be closed. */
async function expectInTree(page: Page, name: RegExp) {
  const tree = page.getByRole("region", { name: "Feeds" });
  const uncategorized = tree.getByRole("button", { name: "Expand Uncategorized" });
  await expect(async () => {
    if (await uncategorized.isVisible()) await uncategorized.click();
    await expect(tree.getByRole("link", { name })).toBeVisible({ timeout: 1000 });
  }).toPass();
}

test("preferences from the user menu: the theme applies, survives a reload and follows the account", async ({
  page,
  origin,
  browser,
  stack,
}) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.emulateMedia({ colorScheme: "light" });
  await signIn(page, origin, DEMO.email, DEMO.password);
  await expect(html(page)).not.toHaveClass(/\bdark\b/);

  try {
    await test.step("Settings in the user menu opens the account tab; the keyboard reaches Preferences", async () => {
      await page.getByRole("button", { name: /^User menu/ }).first().click();
      await page.getByRole("menuitem", { name: "Settings" }).click();
      await expect(page).toHaveURL(/\/settings\/account$/);
      const tabs = page.getByRole("navigation", { name: "Settings" });
      await expect(tabs.getByRole("link", { name: "Account" })).toHaveAttribute("aria-current", "page");
      await tabs.getByRole("link", { name: "Account" }).focus();
      await page.keyboard.press("Tab");
      await expect(tabs.getByRole("link", { name: "Preferences" })).toBeFocused();
      await page.keyboard.press("Enter");
      await expect(page).toHaveURL(/\/settings\/preferences$/);
      await expect(page).toHaveTitle("Preferences | Tarvine");
      await expect(tabs.getByRole("link", { name: "Preferences" })).toHaveAttribute("aria-current", "page");
      await expect(tabs.getByRole("link", { name: "Account" })).not.toHaveAttribute("aria-current", "page");
      expect(await seriousViolations(page)).toEqual([]);
    });

    await test.step("the dark theme saved applies at once and again after a reload", async () => {
      await page.getByRole("radiogroup", { name: "Theme" }).getByRole("radio", { name: "Dark" }).click();
      await page.getByRole("button", { name: "Save Preferences" }).click();
      await expect(page.getByText("Preferences saved successfully")).toBeVisible();
      await expect(html(page)).toHaveClass(/\bdark\b/);
      await page.reload();
      await expect(html(page)).toHaveClass(/\bdark\b/);
      await expect(page.getByRole("radiogroup", { name: "Theme" }).getByRole("radio", { name: "Dark" })).toHaveAttribute(
        "aria-checked",
        "true",
      );
    });

    await test.step("a browser that never saw the change takes the theme from the account's record", async () => {
      const fresh = await browser.newContext({ viewport: { width: 1440, height: 900 }, colorScheme: "light" });
      try {
        await stack.routeContext(fresh);
        const other = await fresh.newPage();
        await signIn(other, origin, DEMO.email, DEMO.password);
        await expect(html(other)).toHaveClass(/\bdark\b/);
        expect(await other.evaluate(() => localStorage.getItem("theme"))).toBe("dark");
        // Its next load paints dark from the mirror before the record arrives.
        await other.route("**/v1/user/preferences", (route) => route.fulfill({ status: 503, body: "" }));
        await other.reload();
        await expect(html(other)).toHaveClass(/\bdark\b/);
      } finally {
        await fresh.close();
      }
    });
  } finally {
    // The demo account is shared with the later files of this worker: leave its theme to the system.
    await service(page, "PATCH", "/v1/user/preferences", { theme: "system" });
  }
});

test("add a feed from the sidebar's Add at 1440 px, and find Add at the other widths", async ({ page, origin, stack }) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await signIn(page, origin, DEMO.email, DEMO.password);
  const feed = `${stack.service.origin}/demo/catalog/feeds/byte-orchard.xml`;
  const field = page.getByRole("searchbox", { name: "Search or paste a feed URL" });

  await test.step("the Feeds heading's Add opens Discover's search, where a pasted address subscribes", async () => {
    const tree = page.getByRole("region", { name: "Feeds" });
    await tree.getByRole("link", { name: "Add", exact: true }).click();
    await expect(page).toHaveURL(/\/discover$/);
    await expect(field).toBeFocused();
    await page.keyboard.type(feed);
    await expect(page.getByTestId("subscribe-panel").getByRole("status")).toHaveText(
      `Subscribing to ${feed.slice(0, 40)}...`,
    );
    await expect
      .poll(async () =>
        (await service<{ subscriptions: { title: string }[] }>(page, "GET", "/v1/sidebar")).subscriptions.map(
          (s) => s.title,
        ),
      )
      .toContain("Byte Orchard");
    await expectInTree(page, /^Byte Orchard/);
  });

  await test.step("the sidebar lists Discover and Search", async () => {
    const main = page.getByRole("navigation", { name: "Main" });
    await main.getByRole("link", { name: "Search" }).click();
    await expect(page).toHaveURL(/\/search/);
    await main.getByRole("link", { name: "Discover" }).click();
    await expect(page).toHaveURL(/\/discover$/);
    await expect(main.getByRole("link", { name: "Discover" })).toHaveAttribute("aria-current", "page");
    // Add on Discover itself opens its search there.
    await expect(field).not.toBeFocused();
    await page.getByRole("region", { name: "Feeds" }).getByRole("link", { name: "Add", exact: true }).click();
    await expect(field).toBeFocused();
    await expect(page.getByRole("button", { name: "Exit search" })).toBeVisible();
  });

  await test.step("the feeds and podcasts tables offer Add feed and Add podcast", async () => {
    await page.getByRole("navigation", { name: "Main" }).getByRole("link", { name: "Organization" }).click();
    await page.getByRole("navigation", { name: "Organization" }).getByRole("link", { name: "Feeds" }).click();
    await page.getByRole("main").getByRole("link", { name: "Add feed" }).click();
    await expect(field).toBeFocused();
    await page.goBack();
    await page.getByRole("navigation", { name: "Organization" }).getByRole("link", { name: "Podcasts" }).click();
    await page.getByRole("main").getByRole("link", { name: "Add podcast" }).click();
    await expect(field).toBeFocused();
  });

  await test.step("the compact rail at 1100 px has Add, Discover and Search", async () => {
    await page.getByRole("navigation", { name: "Main" }).getByRole("link", { name: "Inbox", exact: true }).click();
    await page.setViewportSize({ width: 1100, height: 900 });
    const rail = page.locator("[data-sidebar-mode=compact]").getByRole("navigation", { name: "Main" });
    await expect(rail.getByRole("link", { name: "Discover" })).toBeVisible();
    await expect(rail.getByRole("link", { name: "Search" })).toBeVisible();
    await rail.getByRole("link", { name: "Add", exact: true }).click();
    await expect(field).toBeFocused();
  });
});

test("the welcome screen imports OPML as the OPML screen does and gives way when the import ends", async ({
  page,
  origin,
  stack,
}) => {
  test.setTimeout(150_000);
  const email = `welcome-opml-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, PASSWORD);
  await signIn(page, origin, email, PASSWORD);
  const welcome = page.getByRole("heading", { level: 1, name: "Welcome to Tarvine" });
  await expect(welcome).toBeVisible();
  const feeds = `http://127.0.0.1:${stack.service.port}/demo/feeds`;
  const choose = async (name: string, text: string) => {
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Already have feeds? Import OPML" }).click();
    await (await chooser).setFiles({ name, mimeType: "text/xml", buffer: Buffer.from(text) });
  };
  const opml = `<?xml version="1.0"?><opml version="2.0"><head><title>Mine</title></head><body><outline type="rss" text="Field Notes" xmlUrl="${feeds}/field-notes.xml"/></body></opml>`;

  const previews: string[] = [];
  page.on("request", (r) => r.url().includes("/opml/preview") && previews.push(r.url()));
  await choose("feeds.txt", opml);
  await expect(page.getByText("Please select an OPML or XML file")).toBeVisible();
  expect(previews).toEqual([]);

  await choose("feeds.opml", opml);
  const dialog = page.getByRole("dialog", { name: "Import OPML" });
  await expect(dialog).toContainText("Add these feeds to your library");
  await expect(dialog.getByRole("listitem")).toHaveText(["1 New", "0 Subscribed", "0 Duplicates", "0 Invalid"]);
  expect(await seriousViolations(page, "body")).toEqual([]);
  await dialog.getByRole("button", { name: "Import 1 feed" }).click();
  await expect(page.getByText("OPML import started")).toBeVisible();

  // The job is followed until it ends; the library check then finds the feed.
  await expect(welcome).toBeHidden({ timeout: 60_000 });
  await expect(page).toHaveTitle(/^At a Glance \| Tarvine$/);
  await expectInTree(page, /^Tarvine Field Notes/);
});
