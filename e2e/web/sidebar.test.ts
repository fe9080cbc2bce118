import type { Page } from "@playwright/test";
import { test, expect, seriousViolations } from "./fixtures";
import { installRecordingShell } from "./harness/recording-shell";

// The sidebar tree over the demo library: counts as the service reports
// them, folders opened and closed, every row action through the keyboard,
// a refused change taken back, and the tray badge following the total.

test.use({ demo: true });

const DEMO = { email: "demo@tarvine.local", password: "tarvine-demo" };

interface SidebarSubscription {
  id: string;
  title: string;
  source_type?: string;
  unread_count: number;
  folder_id: string | null;
  is_pinned?: boolean;
  is_active?: boolean;
}
interface SidebarAnswer {
  subscriptions: SidebarSubscription[];
  folders: { id: string; name: string; parent_id: string | null }[];
  total_unread: number;
}

async function sidebarSummary(page: Page, origin: string): Promise<SidebarAnswer> {
  const answer = await page.request.get(`${origin}/v1/sidebar`);
  expect(answer.ok()).toBe(true);
  return (await answer.json()) as SidebarAnswer;
}

const unread = (subs: SidebarSubscription[]) =>
  subs.filter((s) => s.source_type !== "podcast").reduce((n, s) => n + s.unread_count, 0);

async function signIn(page: Page, origin: string) {
  await page.goto(`${origin}/sign-in`);
  await page.getByLabel("Email").fill(DEMO.email);
  await page.getByLabel("Password").fill(DEMO.password);
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  await expect(page).toHaveURL(`${origin}/`);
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

test("the sidebar tree: counts, folders and every row action", async ({ page, origin }) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await signIn(page, origin);

  const tree = page.getByRole("region", { name: "Feeds" });
  // The demo shows join the library in the background, once their media exist.
  const hasShows = async () => (await sidebarSummary(page, origin)).subscriptions.some((s) => s.source_type === "podcast");
  await expect.poll(hasShows, { timeout: 90_000 }).toBe(true);
  await page.reload();
  const summary = await sidebarSummary(page, origin);
  const folderId = (name: string) => summary.folders.find((f) => f.name === name)!.id;
  const inFolder = (name: string | null) =>
    summary.subscriptions.filter((s) => s.folder_id === (name === null ? null : folderId(name)));
  const feedLink = (title: string) => tree.getByRole("link", { name: new RegExp(`^${title}( \\d+ unread)?$`) });

  await test.step("every folder shows the unread total of its feeds, podcasts left out", async () => {
    for (const name of ["News", "Reading"]) {
      const total = unread(inFolder(name));
      expect(total).toBeGreaterThan(0);
      expect(total).toBeLessThan(1000);
      await expect(tree.getByRole("link", { name: `${name} ${total} unread` })).toBeVisible();
    }
    const loose = inFolder(null);
    expect(loose.some((s) => s.source_type === "podcast" && s.unread_count > 0)).toBe(true);
    await expect(tree.getByText("Uncategorized")).toBeVisible();
    await expect(tree.getByRole("listitem").filter({ hasText: "Uncategorized" })).toContainText(
      String(unread(loose)),
    );
  });

  await test.step("a folder opens and closes from the keyboard", async () => {
    const news = inFolder("News");
    await tree.getByRole("button", { name: "Expand News" }).focus();
    await page.keyboard.press("Enter");
    for (const feed of news) await expect(feedLink(feed.title)).toBeVisible();
    await expect(tree.getByRole("button", { name: "Collapse News" })).toHaveAttribute("aria-expanded", "true");
    await page.keyboard.press("Enter");
    await expect(feedLink(news[0].title)).toHaveCount(0);
  });

  await test.step("the arrow keys walk the tree and Enter opens a feed", async () => {
    const folderLink = (name: string) => tree.getByRole("link", { name: new RegExp(`^${name} \\d+ unread$`) });
    const newsFeeds = tree.locator('a[href^="/feeds/"]');
    await folderLink("News").focus();
    await page.keyboard.press("ArrowRight");
    await expect(tree.getByRole("button", { name: "Collapse News" })).toHaveAttribute("aria-expanded", "true");
    await expect(folderLink("News")).toBeFocused();
    await page.keyboard.press("ArrowRight");
    await expect(newsFeeds.first()).toBeFocused();
    await page.keyboard.press("ArrowDown");
    await expect(newsFeeds.nth(1)).toBeFocused();
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowLeft");
    await expect(folderLink("News")).toBeFocused();
    await page.keyboard.press("ArrowLeft");
    await expect(newsFeeds).toHaveCount(0);
    // The last row is "Uncategorized", which opens no list: its toggle takes the focus.
    await page.keyboard.press("End");
    await expect(tree.getByRole("button", { name: "Expand Uncategorized" })).toBeFocused();
    await page.keyboard.press("Home");
    await expect(folderLink("News")).toBeFocused();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    const href = await newsFeeds.first().getAttribute("href");
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(`${origin}${href}`);
  });

  await test.step("moving between feeds changes only the address, and Back returns", async () => {
    const [first, second] = inFolder("News");
    const heading = page.getByRole("heading", { level: 1 });
    const firstHref = await feedLink(first.title).getAttribute("href");
    await feedLink(first.title).click();
    await expect(heading).toHaveText(first.title);
    // Every feed is the one exported page: the router must not fetch its payload again.
    const payloads: string[] = [];
    const onRequest = (request: { url(): string; headers(): Record<string, string> }) => {
      if (request.headers()["rsc"] === "1" || new URL(request.url()).pathname.endsWith(".txt")) payloads.push(request.url());
    };
    page.on("request", onRequest);
    const secondHref = await feedLink(second.title).getAttribute("href");
    expect(secondHref).toContain(`/feeds/${second.id}`);
    await feedLink(second.title).click();
    await expect(page).toHaveURL(`${origin}${secondHref}`);
    await expect(heading).toHaveText(second.title);
    await expect(feedLink(second.title)).toHaveAttribute("aria-current", "page");
    await page.goBack();
    await expect(page).toHaveURL(`${origin}${firstHref}`);
    await expect(heading).toHaveText(first.title);
    page.off("request", onRequest);
    expect(payloads).toEqual([]);
    await tree.getByRole("button", { name: "Collapse News" }).click();
    await expect(tree.locator('a[href^="/feeds/"]')).toHaveCount(0);
  });

  const reading = inFolder("Reading").filter((s) => s.source_type !== "podcast");
  const links = () => tree.locator('a[href^="/feeds/"]');

  await test.step("Pin puts the feed first in its folder and tells the service", async () => {
    await tree.getByRole("button", { name: "Expand Reading" }).click();
    await expect(links()).toHaveCount(reading.length);
    const titles = (await links().allInnerTexts()).map((t) => t.split("\n")[0]);
    const last = reading.map((s) => s.title).sort((a, b) => titles.indexOf(a) - titles.indexOf(b)).at(-1)!;
    await chooseAction(page, last, "Pin");
    await expect(links().first()).toContainText(last);
    const pinned = (await sidebarSummary(page, origin)).subscriptions.find((s) => s.title === last)!;
    expect(pinned.is_pinned).toBe(true);
  });

  const target = (await sidebarSummary(page, origin)).subscriptions.find((s) => s.is_pinned)!;

  await test.step("a refused change is taken back with the failure named", async () => {
    let refused = 0;
    await page.route(`**/v1/subscriptions/${target.id}`, async (route) => {
      if (route.request().method() === "PATCH" && refused === 0) {
        refused += 1;
        await route.fulfill({ status: 500, contentType: "application/json", body: '{"error":"boom"}' });
      } else {
        await route.fallback();
      }
    });
    await chooseAction(page, target.title, "Unpin");
    await expect(page.getByText("Failed to update pin status")).toBeVisible();
    expect(refused).toBe(1);
    await expect(links().first()).toContainText(target.title);
    await page.getByRole("button", { name: `Actions for ${target.title}`, exact: true }).click();
    await expect(page.getByRole("menuitem", { name: "Unpin", exact: true })).toBeVisible();
    await page.keyboard.press("Escape");
  });

  await test.step("Mute dims the feed and the service keeps it muted", async () => {
    await chooseAction(page, target.title, "Mute feed");
    await expect(page.getByText("Feed muted")).toBeVisible();
    const muted = (await sidebarSummary(page, origin)).subscriptions.find((s) => s.id === target.id)!;
    expect(muted.is_active).toBe(false);
    // Dimmed, its name stays readable.
    expect(await seriousViolations(page, 'nav[aria-label="Main"]')).toEqual([]);
  });

  await test.step("Rename through its dialog", async () => {
    await chooseAction(page, target.title, "Rename");
    const dialog = page.getByRole("dialog", { name: "Rename feed" });
    await dialog.getByLabel("Name").fill("Renamed Notes");
    await page.keyboard.press("Enter");
    await expect(feedLink("Renamed Notes")).toBeVisible();
    // The screen changes before the service answers: wait for the service to agree.
    const title = async () => (await sidebarSummary(page, origin)).subscriptions.find((s) => s.id === target.id)?.title;
    await expect.poll(title).toBe("Renamed Notes");
  });

  await test.step("Move to another folder", async () => {
    await chooseAction(page, "Renamed Notes", "Move to folder");
    const dialog = page.getByRole("dialog", { name: "Move to folder" });
    await dialog.getByLabel("Folder").selectOption({ label: "News" });
    await dialog.getByRole("button", { name: "Move" }).press("Enter");
    await tree.getByRole("button", { name: "Expand News" }).click();
    const folder = async () => (await sidebarSummary(page, origin)).subscriptions.find((s) => s.id === target.id)?.folder_id;
    await expect.poll(folder).toBe(folderId("News"));
  });

  await test.step("Mark all as read clears a feed's count and lowers its folder's", async () => {
    const before = await sidebarSummary(page, origin);
    const feed = before.subscriptions.find((s) => s.folder_id === folderId("News") && s.unread_count > 0)!;
    await chooseAction(page, feed.title, "Mark all as read");
    await expect(page.getByText("All articles marked as read")).toBeVisible();
    await expect(feedLink(feed.title)).toHaveAccessibleName(feed.title);
    const after = await sidebarSummary(page, origin);
    expect(after.total_unread).toBe(before.total_unread - feed.unread_count);
    const newsTotal = unread(after.subscriptions.filter((s) => s.folder_id === folderId("News")));
    await expect(tree.getByRole("link", { name: `News ${newsTotal} unread` })).toBeVisible();
  });

  await test.step("a new folder under Reading, then Reading deleted: its feeds and subfolder move up", async () => {
    await tree.getByRole("button", { name: "New folder" }).press("Enter");
    const dialog = page.getByRole("dialog", { name: "New folder" });
    await dialog.getByLabel("Name").fill("Later");
    await dialog.getByLabel("Parent folder").selectOption({ label: "Reading" });
    await dialog.getByRole("button", { name: "Create" }).press("Enter");
    await expect(page.getByText("Folder created")).toBeVisible();
    await expect(tree.getByRole("button", { name: "Expand Later" })).toBeVisible();

    await chooseAction(page, "Reading", "Delete");
    await page.getByRole("dialog", { name: "Delete Reading?" }).getByRole("button", { name: "Delete" }).press("Enter");
    await expect(page.getByText("Folder deleted")).toBeVisible();
    await expect(tree.getByRole("button", { name: "Expand Reading" })).toHaveCount(0);
    const after = await sidebarSummary(page, origin);
    expect(after.folders.find((f) => f.name === "Later")!.parent_id).toBeNull();
    for (const feed of reading.filter((s) => s.id !== target.id)) {
      expect(after.subscriptions.find((s) => s.id === feed.id)!.folder_id).toBeNull();
    }
  });

  await test.step("Unsubscribe removes the feed", async () => {
    await chooseAction(page, "Renamed Notes", "Unsubscribe");
    await page.getByRole("dialog").getByRole("button", { name: "Unsubscribe" }).press("Enter");
    await expect(feedLink("Renamed Notes")).toHaveCount(0);
    const listed = async () => (await sidebarSummary(page, origin)).subscriptions.some((s) => s.id === target.id);
    await expect.poll(listed).toBe(false);
  });

  await page.screenshot({ path: test.info().outputPath("sidebar-1440.png") });

  await test.step("the sidebar has no serious or critical accessibility fault", async () => {
    expect(await seriousViolations(page, 'nav[aria-label="Main"]')).toEqual([]);
  });
});

test("the frame: its accessibility, the shortcuts dialog, preferences without their record", async ({ page, origin }) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await signIn(page, origin);

  await test.step("the frame of /inbox has no serious or critical accessibility fault", async () => {
    await page.goto(`${origin}/inbox`);
    await expect(page.getByRole("link", { name: "Inbox" })).toHaveAttribute("aria-current", "page");
    await expect(page.getByRole("button", { name: "User menu: Demo Reader" })).toBeVisible();
    expect(await seriousViolations(page, 'nav[aria-label="Main"]')).toEqual([]);
  });

  await test.step("the current entry stays readable on /inbox/social, light and dark", async () => {
    for (const colorScheme of ["light", "dark"] as const) {
      await page.emulateMedia({ colorScheme });
      await page.goto(`${origin}/inbox/social`);
      await expect(page.locator("html")).toHaveClass(colorScheme === "dark" ? /\bdark\b/ : /^(?!.*\bdark\b)/);
      await expect(page.getByRole("link", { name: "Inbox" })).toHaveAttribute("aria-current", "page");
      expect(await seriousViolations(page, 'nav[aria-label="Main"]'), colorScheme).toEqual([]);
    }
    await page.emulateMedia({ colorScheme: "light" });
    await page.goto(`${origin}/inbox`);
    await expect(page.getByRole("button", { name: "User menu: Demo Reader" })).toBeVisible();
    await expect(page.getByRole("region", { name: "Articles" })).toBeVisible();
  });

  await test.step("the user menu opened from the keyboard leaves no focusable control hidden", async () => {
    await page.getByRole("button", { name: "User menu: Demo Reader" }).focus();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("menuitem", { name: "Settings" })).toBeVisible();
    expect(await seriousViolations(page, "body")).toEqual([]);
    await page.keyboard.press("Escape");
    await expect(page.getByRole("menu")).toBeHidden();
  });

  await test.step("? opens the Keyboard Shortcuts dialog, but not from a text field", async () => {
    await page.keyboard.press("?");
    const dialog = page.getByRole("dialog", { name: "Keyboard Shortcuts" });
    await expect(dialog).toBeVisible();
    for (const text of ["General", "Article", "Discover", "Now Playing", "Command palette", "Forward 30 seconds"]) {
      await expect(dialog.getByText(text, { exact: true })).toBeVisible();
    }
    expect(await seriousViolations(page, '[role="dialog"]')).toEqual([]);
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
    await page.getByRole("button", { name: "User menu: Demo Reader" }).click();
    await page.getByRole("menuitem", { name: "Shortcuts" }).click();
    await expect(dialog).toBeVisible();
    await page.keyboard.press("Escape");
  });

  await test.step("the preferences screen shows the defaults when its record fails to load", async () => {
    await page.route("**/v1/user/preferences", (route) =>
      route.request().method() === "GET" ? route.fulfill({ status: 500, body: "{}" }) : route.fallback(),
    );
    await page.goto(`${origin}/settings/preferences`);
    const theme = page.getByRole("radiogroup", { name: "Theme" });
    await expect(theme.getByRole("radio", { name: "System" })).toHaveAttribute("aria-checked", "true");
    // A save then sends only the changed field, never the defaults over the stored record.
    const sent = page.waitForRequest((r) => r.url().endsWith("/v1/user/preferences") && r.method() === "PATCH");
    await theme.getByRole("radio", { name: "Dark" }).click();
    await page.getByRole("button", { name: "Save Preferences" }).click();
    expect((await sent).postDataJSON()).toEqual({ theme: "dark" });
  });
});

test("the badge command follows the unread total inside the shell", async ({ browser, stack }) => {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  try {
    await stack.routeContext(context);
    const shell = await installRecordingShell(context, stack.service.origin);
    const signIn = await fetch(`${stack.service.origin}/api/auth/sign-in/email`, {
      method: "POST",
      headers: { "content-type": "application/json", origin: stack.service.origin },
      body: JSON.stringify(DEMO),
    });
    shell.token = signIn.headers.get("set-auth-token");
    expect(shell.token).toBeTruthy();
    const summary = async () =>
      (await (
        await fetch(`${stack.service.origin}/v1/sidebar`, { headers: { authorization: `Bearer ${shell.token}` } })
      ).json()) as SidebarAnswer;

    const page = await context.newPage();
    await page.goto(`${stack.web.origin}/`);
    const before = await summary();
    await expect.poll(() => shell.named("set_badge").at(-1)).toEqual({ count: before.total_unread });

    const feed = before.subscriptions.find((s) => s.folder_id === null && s.source_type !== "podcast" && s.unread_count > 0)!;
    await page.getByRole("button", { name: "Expand Uncategorized" }).click();
    await chooseAction(page, feed.title, "Mark all as read");
    await expect(page.getByText("All articles marked as read")).toBeVisible();
    await expect
      .poll(() => shell.named("set_badge").at(-1))
      .toEqual({ count: before.total_unread - feed.unread_count });
  } finally {
    await context.close();
  }
});
