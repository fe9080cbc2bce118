import type { Page } from "@playwright/test";
import { test, expect, callService as service, seriousViolations } from "./fixtures";

// At a Glance over the demo library, whose feeds report the same events in
// their own words: each event one card with all its sources, pictures through
// the relay, a story closed within 1.5 s left unread, a refused read taken
// back, a story kept open marking its items read (the sidebar's counts and the
// service agree), the briefing toggle kept by the service, and the narrow
// window's single column and bottom sheet.

test.use({ demo: true });

interface Sidebar {
  total_unread: number;
  subscriptions: { id: string; title: string; unread_count: number }[];
}
interface StoryRecord {
  cluster_key: string;
  label?: string | null;
  items: { id: string; title: string | null; is_read: boolean; feeds: { id: string }[] }[];
}

const titleOf = (story: StoryRecord) => story.label || story.items[0]?.title || "Story";
const sourceIds = (story: StoryRecord) => [...new Set(story.items.flatMap((item) => item.feeds.map((feed) => feed.id)))];

const feedLink = (page: Page, title: string, count: number) =>
  page
    .getByRole("navigation")
    .getByRole("link", { name: count > 0 ? `${title} ${count} unread` : title, exact: true })
    .first();

/** Opens every folder of the sidebar, so each feed's row and count can be read. */
async function openAllFolders(page: Page) {
  const feeds = page.getByRole("region", { name: "Feeds" });
  await expect(feeds.getByRole("button", { name: /^Expand / }).first()).toBeVisible();
  while ((await feeds.getByRole("button", { name: /^Expand / }).count()) > 0) {
    await feeds.getByRole("button", { name: /^Expand / }).first().click();
  }
}

test("At a Glance: multi-source stories, reading one, the briefing and the narrow sheet", async ({ page, origin }) => {
  test.setTimeout(180_000);
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  const stories = async () => (await service<{ data: StoryRecord[] }>(page, "GET", "/v1/stories?limit=24")).data;
  const storyOf = async (key: string) => (await stories()).find((s) => s.cluster_key === key)!;
  let bridge: StoryRecord;
  let orchard: StoryRecord;
  let bridgeTitle = "";
  let orchardTitle = "";

  await test.step("sign in as the demo account; its events are stories of three sources or more", async () => {
    await page.goto(`${origin}/sign-in`);
    await page.getByLabel("Email").fill("demo@tarvine.local");
    await page.getByLabel("Password").fill("tarvine-demo");
    await page.getByLabel("Password").press("Enter");
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
    const events = (await stories()).filter((s) => sourceIds(s).length >= 3 && s.items.every((item) => !item.is_read));
    expect(events.length).toBeGreaterThanOrEqual(2);
    [bridge, orchard] = events;
    bridgeTitle = titleOf(bridge);
    orchardTitle = titleOf(orchard);
  });

  const wall = page.getByRole("region", { name: "Stories" });
  const card = (title: string) =>
    wall.getByRole("article").filter({ has: page.getByRole("button", { name: title, exact: true }) });
  const sidebarTitle = (sidebar: Sidebar, id: string) => sidebar.subscriptions.find((s) => s.id === id)!.title;
  const unreadOf = (sidebar: Sidebar, id: string) => sidebar.subscriptions.find((s) => s.id === id)!.unread_count;
  /** What reading the story takes off each feed: one per unread item, on its first feed. */
  const deltas = (story: StoryRecord) => {
    const moves = new Map<string, number>();
    for (const item of story.items) if (!item.is_read) moves.set(item.feeds[0].id, (moves.get(item.feeds[0].id) ?? 0) + 1);
    return moves;
  };

  await test.step("the wall shows each event once with all its sources", async () => {
    await page.goto(`${origin}/`);
    await expect(page).toHaveTitle("At a Glance | Tarvine");
    await expect(page.getByRole("heading", { level: 1, name: "At a Glance" })).toBeVisible();
    await openAllFolders(page);
    for (const story of [bridge, orchard]) {
      await expect(card(titleOf(story))).toHaveCount(1);
      await expect(card(titleOf(story)).locator("[data-source]")).toHaveCount(Math.min(3, sourceIds(story).length));
    }
    // 1280 px: three columns.
    await expect(wall.locator(":scope > div > div")).toHaveCount(3);
    expect(await seriousViolations(page, "main")).toEqual([]);
  });

  await test.step("story pictures come through the image relay", async () => {
    const picture = wall.locator("article img.h-48").first();
    await expect(picture).toHaveAttribute("src", /^\/images\/[A-Za-z0-9_-]+$/);
    await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBeGreaterThan(0);
  });

  await test.step("closing a story within 1.5 s marks nothing read", async () => {
    const sidebar = await service<Sidebar>(page, "GET", "/v1/sidebar");
    const button = card(orchardTitle).getByRole("button", { name: orchardTitle, exact: true });
    await button.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: orchardTitle });
    await expect(dialog.getByRole("link")).toHaveCount(orchard.items.length);
    await page.keyboard.press("Escape");
    await expect(dialog).toHaveCount(0);
    await expect(button).toBeFocused();
    await page.waitForTimeout(2500);
    expect((await storyOf(orchard.cluster_key)).items.every((item) => !item.is_read)).toBe(true);
    expect((await service<Sidebar>(page, "GET", "/v1/sidebar")).total_unread).toBe(sidebar.total_unread);
    const feed = orchard.items[0].feeds[0].id;
    await expect(feedLink(page, sidebarTitle(sidebar, feed), unreadOf(sidebar, feed))).toBeVisible();
  });

  await test.step("a refused mark is taken back and named", async () => {
    const sidebar = await service<Sidebar>(page, "GET", "/v1/sidebar");
    await page.route("**/v1/stories/*/read", (route) => route.fulfill({ status: 500, json: { error: "INTERNAL", message: "boom" } }));
    await card(bridgeTitle).getByRole("button", { name: bridgeTitle, exact: true }).click();
    await expect(page.getByText("Failed to mark story as read")).toBeVisible({ timeout: 5000 });
    // The open dialog hides the rest of the page from assistive technology, so the counts are read after it.
    await page.keyboard.press("Escape");
    for (const feed of deltas(bridge).keys()) {
      await expect(feedLink(page, sidebarTitle(sidebar, feed), unreadOf(sidebar, feed))).toBeVisible();
    }
    await expect(card(bridgeTitle)).not.toHaveAttribute("data-read", "true");
    await page.unroute("**/v1/stories/*/read");
  });

  await test.step("a story open for 1.5 s marks its items read; the counts drop here and in the service", async () => {
    const before = await service<Sidebar>(page, "GET", "/v1/sidebar");
    const button = card(bridgeTitle).getByRole("button", { name: bridgeTitle, exact: true });
    await button.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: bridgeTitle });
    await expect(dialog).toContainText(`${bridge.items.length} articles from ${sourceIds(bridge).length} sources`);
    await expect(dialog.locator('a[data-read="true"]')).toHaveCount(bridge.items.length);
    const href = await dialog.getByRole("link").first().getAttribute("href");
    expect(href).toMatch(/^\/articles\/[^?]+\?surface=story$/);
    await expect.poll(async () => (await storyOf(bridge.cluster_key)).items.every((item) => item.is_read)).toBe(true);
    const after = await service<Sidebar>(page, "GET", "/v1/sidebar");
    expect(after.total_unread).toBe(before.total_unread - bridge.items.length);
    await page.keyboard.press("Escape");
    for (const [feed, read] of deltas(bridge)) {
      expect(unreadOf(after, feed)).toBe(unreadOf(before, feed) - read);
      await expect(feedLink(page, sidebarTitle(before, feed), unreadOf(before, feed) - read)).toBeVisible();
    }
    await expect(card(bridgeTitle)).toHaveAttribute("data-read", "true");
  });

  await test.step("the briefing toggle switches the view and the service keeps it", async () => {
    await page.getByRole("button", { name: "Switch to briefing" }).click();
    const briefing = page.getByRole("region", { name: "Briefing" });
    await expect(briefing.getByRole("button", { name: orchardTitle, exact: true })).toBeVisible();
    await expect.poll(async () => (await service<{ glance_view: string }>(page, "GET", "/v1/user/preferences")).glance_view).toBe("briefing");
    expect(await seriousViolations(page, "main")).toEqual([]);
    await page.reload();
    await expect(briefing.getByRole("button", { name: orchardTitle, exact: true })).toBeVisible();
    await page.getByRole("button", { name: "Switch to stories" }).click();
    await expect(wall).toBeVisible();
    await expect.poll(async () => (await service<{ glance_view: string }>(page, "GET", "/v1/user/preferences")).glance_view).toBe("stories");
  });

  await test.step("a narrow window has one column and opens a story as a bottom sheet", async () => {
    await page.setViewportSize({ width: 600, height: 800 });
    await expect(wall.locator(":scope > div > div")).toHaveCount(1);
    await card(orchardTitle).getByRole("button", { name: orchardTitle, exact: true }).click();
    const dialog = page.getByRole("dialog", { name: orchardTitle });
    await expect(dialog).toBeVisible();
    const box = (await dialog.boundingBox())!;
    expect(Math.round(box.x)).toBe(0);
    expect(Math.round(box.width)).toBe(600);
    expect(Math.round(box.y + box.height)).toBe(800);
    expect(await seriousViolations(page, '[role="dialog"]')).toEqual([]);
    await page.keyboard.press("Escape");
    await page.setViewportSize({ width: 1280, height: 860 });
  });

  expect(pageErrors).toEqual([]);
});
