import type { Page } from "@playwright/test";
import { test, expect, callService as service, createVerifiedAccount, seriousViolations } from "./fixtures";

// Feed health as a reader meets it, in a plain browser against the reference service: a fresh
// account follows a working demo feed and the two demo feeds that change once subscribed (one is
// gone, one moves for good). After a refresh the reader is told of the move, the organization
// table lists the failing feed first with the site's answer in words, the "Failing" filter
// narrows the table to it, the move notice is dismissed from the row's menu, and a day later the
// sidebar marks the feed that still fails.

const PASSWORD = "correct horse battery";
const WORKING = "field-notes.xml";
const GONE = { file: "short-lived.xml", title: "Short-Lived Notes" };
const MOVING = { file: "relocating.xml", title: "Relocating Journal", to: "relocated.xml" };

interface Subscription {
  title: string;
  last_error: string | null;
  moved_from: string | null;
}

const subscriptions = async (page: Page) =>
  (await service<{ data: Subscription[] }>(page, "GET", "/v1/subscriptions?all=true&limit=100&offset=0")).data;

test("feed health: a gone feed's words, listed first and filtered, a moved feed told and dismissed, the sidebar's mark a day on", async ({
  page,
  origin,
  stack,
}) => {
  test.setTimeout(180_000);
  await page.setViewportSize({ width: 1440, height: 900 });
  const email = `feed-health-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, PASSWORD);
  const demoFeed = (file: string) => `http://127.0.0.1:${stack.service.port}/demo/feeds/${file}`;
  const main = page.getByRole("main");
  const sidebar = page.getByRole("region", { name: "Feeds" });
  const toast = (text: string) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const rowOf = (title: string) => main.getByRole("row").filter({ has: page.getByRole("link", { name: title, exact: true }) });
  let working = "";

  await test.step("sign in following a working feed, one that will be gone and one that will move", async () => {
    await page.goto(`${origin}/sign-in`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByLabel("Password").press("Enter");
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
    for (const file of [WORKING, GONE.file, MOVING.file]) {
      const answer = await service<{ status: string }>(page, "POST", "/v1/discovery", { url: demoFeed(file) });
      expect(answer.status).toBe("subscribed");
    }
    const subs = await subscriptions(page);
    working = subs.find((s) => s.title !== GONE.title && s.title !== MOVING.title)!.title;
    expect(subs.every((s) => s.last_error === null && s.moved_from === null)).toBe(true);
  });

  await test.step("the organization table shows every feed healthy", async () => {
    await page.goto(`${origin}/organization/feeds`);
    for (const title of [working, GONE.title, MOVING.title]) await expect(rowOf(title)).toBeVisible();
    await expect(main.getByText("The site answered 404 Not Found")).toHaveCount(0);
    await expect(main.getByText("Moved to a new address")).toHaveCount(0);
  });

  await test.step("a refresh runs while the page is open: the reader is told the feed moved", async () => {
    // What the schedule does every few minutes, run at once.
    const refreshed = await fetch(`${stack.service.origin}/dev/feeds/refresh`, { method: "POST" });
    expect(refreshed.status).toBe(200);
    await expect(toast(`${MOVING.title} moved to ${demoFeed(MOVING.to)}. It is followed at its new address.`)).toBeVisible();
    await expect(rowOf(MOVING.title)).toContainText("Moved to a new address");
    // Read at its new address, the feed's post is the same one, not a second copy.
    await expect(rowOf(MOVING.title)).toContainText("Unread: 1");
  });

  await test.step("the failing feed comes first, with the site's answer in words and its next check", async () => {
    await page.reload();
    const firstRow = main.getByRole("row").nth(1);
    await expect(firstRow).toContainText(GONE.title);
    await expect(firstRow).toContainText("The site answered 404 Not Found");
    await expect(firstRow).toContainText(/Next check in \d+ (min|h)/);
    await expect(rowOf(working)).not.toContainText("The site answered");
    expect(await seriousViolations(page)).toEqual([]);
  });

  await test.step("the Failing filter narrows the table to it, and lets go again", async () => {
    const failing = main.getByRole("button", { name: "Failing" });
    await expect(failing).toHaveAttribute("aria-pressed", "false");
    await failing.click();
    await expect(failing).toHaveAttribute("aria-pressed", "true");
    await expect(main.getByText("Showing 1-1 of 1")).toBeVisible();
    await expect(rowOf(GONE.title)).toBeVisible();
    await expect(rowOf(working)).toHaveCount(0);
    await expect(rowOf(MOVING.title)).toHaveCount(0);
    await failing.click();
    await expect(main.getByText("Showing 1-3 of 3")).toBeVisible();
  });

  await test.step("the move notice is dismissed from the row's menu", async () => {
    await main.getByRole("button", { name: `Actions for ${MOVING.title}` }).click();
    await page.getByRole("menuitem", { name: "Dismiss move notice" }).click();
    await expect(toast("Notice dismissed")).toBeVisible();
    await expect(rowOf(MOVING.title)).not.toContainText("Moved to a new address");
    await expect.poll(async () => (await subscriptions(page)).find((s) => s.title === MOVING.title)?.moved_from).toBeNull();
  });

  await test.step("the sidebar marks the feed only once it has failed for a day", async () => {
    const inSidebar = (title: string) => sidebar.getByRole("link", { name: new RegExp(`^${title}\\b`) });
    const openUncategorized = async () => {
      await expect(sidebar.getByRole("button", { name: /^(Expand|Collapse) Uncategorized$/ })).toBeVisible();
      const expand = sidebar.getByRole("button", { name: "Expand Uncategorized" });
      if (await expand.isVisible()) await expand.click();
      await expect(inSidebar(GONE.title)).toBeVisible();
    };
    await openUncategorized();
    await expect(sidebar.getByRole("img", { name: "Failing for a day" })).toHaveCount(0);
    // The reader comes back a day later; the feed has failed all along.
    await page.clock.setFixedTime(Date.now() + 25 * 60 * 60 * 1000);
    await page.reload();
    await openUncategorized();
    const mark = inSidebar(GONE.title).getByRole("img", { name: "Failing for a day" });
    await expect(mark).toBeVisible();
    await expect(mark).toHaveAttribute("title", /^The site answered 404 Not Found\. Next check /);
    await expect(sidebar.getByRole("img", { name: "Failing for a day" })).toHaveCount(1);
  });
});
