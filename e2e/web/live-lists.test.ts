import type { Page } from "@playwright/test";
import { test, expect, callService as service } from "./fixtures";

// Open screens stay true to the library without a reload: the sidebar's
// mark all and unsubscribe change the open list's rows at once (and a
// refusal takes them back), the article search offers only the marks its
// read tab can change, and a subscription made in another tab appears on
// the open podcasts screen (its shows come from the reloaded sidebar).

test.use({ demo: true });

const DEMO = { email: "demo@tarvine.local", password: "tarvine-demo" };

interface Subscription {
  id: string;
  title: string;
  source_type?: string;
  folder_id: string | null;
}
interface Summary {
  subscriptions: Subscription[];
  folders: { id: string; name: string }[];
}
interface ItemRecord {
  id: string;
  is_read: boolean;
  is_global?: boolean;
  feeds: { id: string }[];
}

/** Opens a row's actions from the keyboard and chooses an entry. */
async function chooseAction(page: Page, rowName: string, entry: string) {
  const trigger = page.getByRole("button", { name: `Actions for ${rowName}`, exact: true });
  await trigger.focus();
  await page.keyboard.press("Enter");
  const item = page.getByRole("menuitem", { name: entry, exact: true });
  await expect(item).toBeVisible();
  await item.focus();
  await page.keyboard.press("Enter");
}

/** The first unread item of the inbox's first page and its feed, with the feed's folder opened in the tree. */
async function firstUnread(page: Page, skip: ReadonlySet<string> = new Set()) {
  const inbox = await service<{ data: ItemRecord[] }>(page, "GET", "/v1/items?item_type=article&limit=24");
  const summary = await service<Summary>(page, "GET", "/v1/sidebar");
  const item = inbox.data.find((i) => !i.is_read && !i.is_global && i.feeds.length === 1 && !skip.has(i.feeds[0].id))!;
  const feed = summary.subscriptions.find((s) => s.id === item.feeds[0].id)!;
  const folder = summary.folders.find((f) => f.id === feed.folder_id);
  const expand = page.getByRole("button", { name: `Expand ${folder?.name ?? "Uncategorized"}`, exact: true });
  if ((await expand.count()) > 0) await expand.click();
  return { item, feed };
}

const row = (page: Page, id: string) => page.locator(`main a[data-article-id="${id}"]`);
const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).first();

test("open lists follow the sidebar's actions and new subscriptions without a reload", async ({ page, origin, stack }) => {
  test.setTimeout(180_000);
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.goto(`${origin}/sign-in`);
  await page.getByLabel("Email").fill(DEMO.email);
  await page.getByLabel("Password").fill(DEMO.password);
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  await expect(page).toHaveURL(`${origin}/`);
  // Set once: a full reload would lose it.
  await page.evaluate(() => Object.assign(window, { __sameDocument: true }));

  const inboxLink = page.getByRole("link", { name: "Inbox", exact: true }).first();
  await inboxLink.click();
  await expect(page).toHaveURL(`${origin}/inbox`);
  const { item, feed } = await firstUnread(page);

  await test.step("Mark all as read from the sidebar greys the feed's rows at once; a refusal takes them back", async () => {
    await expect(row(page, item.id)).toHaveClass(/text-ink/);
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route("**/v1/items", async (route) => {
      if (route.request().method() !== "PUT") return route.fallback();
      await held;
      await route.fulfill({
        status: 500,
        contentType: "application/json",
        body: JSON.stringify({ error: "INTERNAL", message: "broken" }),
      });
    });
    await chooseAction(page, feed.title, "Mark all as read");
    // While the service has not answered, the open list already shows the change.
    await expect(row(page, item.id)).toHaveClass(/text-muted/);
    release();
    await expect(toast(page, "Failed to mark all as read")).toBeVisible();
    await expect(row(page, item.id)).toHaveClass(/text-ink/);
    await page.unroute("**/v1/items");

    await chooseAction(page, feed.title, "Mark all as read");
    await expect(toast(page, "All articles marked as read")).toBeVisible();
    await expect(row(page, item.id)).toHaveClass(/text-muted/);
    await expect
      .poll(async () => (await service<ItemRecord>(page, "GET", `/v1/items/${item.id}?mark_read=false`)).is_read)
      .toBe(true);
  });

  await test.step("Unsubscribe from the sidebar takes the feed's rows out of the open list", async () => {
    const other = await firstUnread(page, new Set([feed.id]));
    await expect(row(page, other.item.id)).toBeVisible();
    await chooseAction(page, other.feed.title, "Unsubscribe");
    await page.getByRole("dialog").getByRole("button", { name: "Unsubscribe" }).press("Enter");
    await expect(row(page, other.item.id)).toHaveCount(0);
    await expect(page).toHaveURL(`${origin}/inbox`);
  });

  await test.step("the article search offers only the marks its read tab can change", async () => {
    const menu = page.getByRole("button", { name: "Article actions" });
    await menu.click();
    await page.getByRole("menuitem", { name: "Filter articles" }).click();
    await page.getByPlaceholder("Search articles...").fill("the");
    await page.getByRole("button", { name: "Apply" }).click();
    await expect(page).toHaveURL(`${origin}/inbox/search`);
    for (const [tab, read, unread] of [
      ["Read", 0, 1],
      ["Unread", 1, 0],
      ["All", 1, 1],
    ] as const) {
      await page.getByRole("button", { name: tab, exact: true }).click();
      await expect(page.getByRole("button", { name: tab, exact: true })).toHaveAttribute("aria-pressed", "true");
      await menu.click();
      await expect(page.getByRole("menuitem", { name: "Select" })).toBeVisible();
      await expect(page.getByRole("menuitem", { name: "Mark all as read" }), tab).toHaveCount(read);
      await expect(page.getByRole("menuitem", { name: "Mark all as unread" }), tab).toHaveCount(unread);
      await page.keyboard.press("Escape");
    }
  });

  await test.step("a show subscribed in another tab appears on the open podcasts screen", async () => {
    await page.getByRole("link", { name: "Podcasts", exact: true }).first().click();
    await expect(page).toHaveURL(`${origin}/podcasts`);
    await expect(page.getByRole("heading", { level: 1, name: "Podcasts" })).toBeVisible();
    const show = page.getByRole("main").getByRole("link", { name: /Signal Tones/ });
    await expect(show).toHaveCount(0);

    const elsewhere = await page.context().newPage();
    await elsewhere.goto(`${origin}/discover`);
    const url = `http://127.0.0.1:${stack.service.port}/demo/feeds/signal-tones.xml`;
    const answer = await service<{ status: string }>(elsewhere, "POST", "/v1/discovery", { url });
    expect(answer.status).toBe("subscribed");
    await elsewhere.close();

    await expect(show).toBeVisible({ timeout: 20_000 });
    expect(await page.evaluate(() => (window as unknown as { __sameDocument?: boolean }).__sameDocument)).toBe(true);
  });
});
