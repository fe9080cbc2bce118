import type { Page } from "@playwright/test";
import { test, expect, seriousViolations } from "./fixtures";
import { installRecordingShell } from "./harness/recording-shell";
import { ISSUES, PASSWORD, makeLibrary, setPreferences } from "./lists-data";

// The article lists against the reference service: paging by cursor, read on
// scroll moving the counters and the tray badge, mark all as read taken back
// when the service fails it, selection mode with a bulk action, every layout
// checked by axe, and the whole list worked with the keyboard alone.

async function unreadOf(serviceOrigin: string, token: string, subscriptionId: string): Promise<{ feed: number; total: number }> {
  const answer = await fetch(`${serviceOrigin}/v1/sidebar`, { headers: { authorization: `Bearer ${token}` } });
  const sidebar = (await answer.json()) as { total_unread: number; subscriptions: { id: string; unread_count: number }[] };
  return { feed: sidebar.subscriptions.find((s) => s.id === subscriptionId)!.unread_count, total: sidebar.total_unread };
}

/** Serious and critical findings in the list (the frame around it has its own checks). */
const articles = (page: Page) => page.getByRole("region", { name: "Articles" });
/** The unread count under the list's title. */
const headerCount = (page: Page, count: number) => page.getByRole("main").getByText(`${count} unread`, { exact: true });

test("a feed in the shell: the second page by cursor, read on scroll lowers the counts and the badge", async ({ page, context, origin, stack }) => {
  const library = await makeLibrary(stack.service.origin, `lists-shell-${Date.now()}@example.test`);
  const shell = await installRecordingShell(context, stack.service.origin);
  shell.token = library.token;
  await setPreferences(stack.service.origin, library.token, { read_on_scroll: true, article_layout: "list" });
  const before = await unreadOf(stack.service.origin, library.token, library.newsletterId);
  expect(before.feed).toBe(ISSUES);

  await page.goto(`${origin}/feeds/${library.newsletterId}`);
  await expect(page.getByRole("heading", { level: 1, name: "Long Letters" })).toBeVisible();
  await expect(page).toHaveTitle("Long Letters | Tarvine");
  await expect(page.getByRole("link", { name: library.issueTitle(ISSUES) })).toBeVisible();
  await expect(headerCount(page, ISSUES)).toBeVisible();
  const sidebarRow = (count: number) => page.getByRole("link", { name: `Long Letters ${count} unread`, exact: true });
  await page.getByRole("region", { name: "Feeds" }).getByRole("button", { name: "Expand Uncategorized" }).click();
  await expect(sidebarRow(ISSUES)).toBeVisible();
  await expect.poll(() => shell.named("set_badge").at(-1)).toEqual({ count: before.total });
  const itemRequests = () =>
    shell
      .named("api_request")
      .map((args) => args.req as { path: string; method: string; body?: string })
      .filter((req) => req.path.startsWith("/v1/items"));
  expect(itemRequests().filter((req) => req.path.includes("cursor="))).toHaveLength(0);

  await test.step("scrolling to the end loads the second page by its cursor", async () => {
    await expect(async () => {
      await articles(page).evaluate((element) => element.scrollTo(0, element.scrollHeight));
      await expect(page.getByRole("link", { name: library.issueTitle(1) })).toBeVisible({ timeout: 1000 });
    }).toPass();
    const pages = itemRequests().filter((req) => req.method === "GET" && req.path.includes("cursor="));
    expect(pages).toHaveLength(1);
    expect(pages[0].path).toContain("limit=24");
    expect(pages[0].path).toContain(`subscription_ids=${library.newsletterId}`);
  });

  await test.step("the first page is marked read once the second adds items", async () => {
    await expect.poll(() => itemRequests().filter((req) => req.method === "PATCH").length).toBe(1);
    const patch = JSON.parse(itemRequests().find((req) => req.method === "PATCH")!.body!);
    expect(patch.action).toBe("mark_read");
    expect(patch.item_ids).toHaveLength(24);
    await expect(headerCount(page, ISSUES - 24)).toBeVisible();
    await expect(sidebarRow(ISSUES - 24)).toBeVisible();
    await expect.poll(() => shell.named("set_badge").at(-1)).toEqual({ count: before.total - 24 });
    expect(shell.named("set_badge").every((args) => (args.count as number) >= 0)).toBe(true);
    await expect.poll(async () => (await unreadOf(stack.service.origin, library.token, library.newsletterId)).feed).toBe(ISSUES - 24);
  });
});

test("mark all with rollback, selection and a bulk action, every layout with axe, keyboard only", async ({ page, context, origin, stack }) => {
  const email = `lists-browser-${Date.now()}@example.test`;
  const library = await makeLibrary(stack.service.origin, email);
  const signIn = await context.request.post(`${origin}/api/auth/sign-in/email`, {
    headers: { origin, "content-type": "application/json" },
    data: { email, password: PASSWORD },
  });
  expect(signIn.ok()).toBe(true);
  const feed = `${origin}/feeds/${library.newsletterId}`;
  const menu = () => page.getByRole("button", { name: "Article actions" });

  await test.step("the rows' code travels beside the first page, under the list's placeholder", async () => {
    // The chunk with the rows is held back until the page of items has arrived, so the list has
    // its items before the code that draws them.
    const asked: string[] = [];
    const isPage = (url: string) =>
      new URL(url).pathname.endsWith("/v1/items") && new URL(url).searchParams.get("subscription_ids") === library.newsletterId;
    page.on("request", (request) => {
      if (isPage(request.url())) asked.push("page");
    });
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route("**/_next/static/chunks/*.js", async (route) => {
      // Noted when asked for; which chunk it is shows once its text is here.
      const at = asked.push("script") - 1;
      const response = await route.fetch();
      const body = await response.text();
      if (body.includes("reached the oldest articles in this feed")) {
        asked[at] = "rows";
        await held;
      }
      await route.fulfill({ response, body });
    });
    const pageArrived = page.waitForResponse((response) => isPage(response.url()));
    await page.goto(feed);
    await pageArrived;
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    // Asked for no later than the page, which arrived without waiting for it.
    expect(asked.filter((what) => what !== "script").slice(0, 2)).toEqual(["rows", "page"]);
    await expect(page.getByRole("status", { name: "Loading articles" })).toBeVisible();
    await expect(articles(page)).toHaveCount(0);

    release();
    await expect(page.getByRole("link", { name: library.issueTitle(ISSUES) })).toBeVisible();
    await expect(page.getByRole("status", { name: "Loading articles" })).toHaveCount(0);
    await page.unroute("**/_next/static/chunks/*.js");
  });

  await test.step("each layout renders and axe finds nothing serious", async () => {
    for (const layout of ["list", "magazine", "grid"]) {
      await setPreferences(stack.service.origin, library.token, { article_layout: layout });
      await page.goto(feed);
      await expect(articles(page)).toHaveAttribute("data-layout", layout);
      await expect(page.getByRole("link", { name: library.issueTitle(ISSUES) })).toBeVisible();
      expect(await seriousViolations(page), layout).toEqual([]);
    }
    await setPreferences(stack.service.origin, library.token, { article_layout: "magazine" });
    await page.goto(`${origin}/inbox/social`);
    await expect(articles(page)).toHaveAttribute("data-layout", "social");
    await expect(page.getByText("@tarvine@mastodon.tarvine.localhost").first()).toBeVisible();
    expect(await seriousViolations(page), "social").toEqual([]);
  });

  await test.step("mark all as read is taken back when the service fails it", async () => {
    await page.goto(feed);
    await expect(headerCount(page, ISSUES)).toBeVisible();
    await page.route(
      "**/v1/items",
      (route) =>
        route.request().method() === "PUT"
          ? route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify({ error: "INTERNAL", message: "broken" }) })
          : route.fallback(),
      { times: 1 },
    );
    await menu().click();
    await page.getByRole("menuitem", { name: "Mark all as read" }).click();
    await expect(page.getByText("Failed to mark articles as read")).toBeVisible();
    await expect(headerCount(page, ISSUES)).toBeVisible();
    expect((await unreadOf(stack.service.origin, library.token, library.newsletterId)).feed).toBe(ISSUES);

    await menu().click();
    await page.getByRole("menuitem", { name: "Mark all as read" }).click();
    await expect(page.getByText("Marked all as read")).toBeVisible();
    await expect(headerCount(page, 0)).toBeVisible();
    expect((await unreadOf(stack.service.origin, library.token, library.newsletterId)).feed).toBe(0);
    await page.goto(`${feed}/read`);
    await menu().click();
    await expect(page.getByRole("menuitem", { name: "Mark all as unread" })).toBeVisible();
    await expect(page.getByRole("menuitem", { name: "Mark all as read" })).toHaveCount(0);
    await page.keyboard.press("Escape");
  });

  await test.step("selection mode saves two items; Escape leaves it", async () => {
    await page.goto(feed);
    await menu().click();
    await page.getByRole("menuitem", { name: "Select", exact: true }).click();
    await page.getByRole("checkbox", { name: `Select ${library.issueTitle(ISSUES)}` }).check();
    await page.getByRole("checkbox", { name: `Select ${library.issueTitle(ISSUES - 1)}` }).check();
    await expect(page.getByText("2 selected")).toBeVisible();
    await menu().click();
    await page.getByRole("menuitem", { name: "Save", exact: true }).click();
    await expect(page.getByText("2 items updated")).toBeVisible();
    await expect(page.getByRole("checkbox")).toHaveCount(0);
    await expect(articles(page).getByTitle("Saved")).toHaveCount(2);

    await menu().click();
    await page.getByRole("menuitem", { name: "Select", exact: true }).click();
    await expect(page.getByRole("checkbox").first()).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.getByRole("checkbox")).toHaveCount(0);

    await page.goto(`${origin}/saved`);
    await expect(page.getByRole("link", { name: library.issueTitle(ISSUES) })).toBeVisible();
    await expect(page.getByRole("link", { name: library.issueTitle(ISSUES - 1) })).toBeVisible();
    await expect(page.getByRole("link", { name: library.issueTitle(ISSUES - 2) })).toHaveCount(0);
  });

  await test.step("keyboard only: the menu, selection, and the split pane", async () => {
    await page.goto(feed);
    await expect(page.getByRole("link", { name: library.issueTitle(ISSUES) })).toBeVisible();
    const focusOn = async (matches: (element: Element) => boolean, limit = 60) => {
      for (let i = 0; i < limit; i++) {
        await page.keyboard.press("Tab");
        if (await page.evaluate(matches as never)) return;
      }
      throw new Error("never reached with Tab");
    };
    await focusOn(() => document.activeElement?.getAttribute("aria-label") === "Article actions");
    await page.keyboard.press("Enter");
    await expect(page.getByRole("menuitem", { name: "Select", exact: true })).toBeFocused();
    await page.keyboard.press("Enter");
    await focusOn(() => (document.activeElement as HTMLInputElement | null)?.type === "checkbox");
    await page.keyboard.press("Space");
    await expect(page.getByText("1 selected")).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.getByRole("checkbox")).toHaveCount(0);

    const title = library.issueTitle(ISSUES - 3);
    await focusOn(() => document.activeElement?.textContent === "Letter number 37");
    await page.keyboard.press("Enter");
    await expect(page.getByRole("link", { name: title })).toHaveAttribute("aria-current", "true");
    await expect(page).toHaveURL(feed);
    // The reader beside the list shows the article.
    await expect(page.getByRole("heading", { name: title })).toBeVisible();
    // J walks down the list; the row of the article in the pane stays in view.
    const later = library.issueTitle(ISSUES - 13);
    for (let n = 0; n < 10; n++) {
      await page.keyboard.press("j");
      await expect(page.getByRole("heading", { name: library.issueTitle(ISSUES - 4 - n) })).toBeVisible();
    }
    await expect(page.getByRole("link", { name: later })).toHaveAttribute("aria-current", "true");
    await expect(page.getByRole("link", { name: later })).toBeInViewport();
    await page.keyboard.press("Escape");
    await expect(page.getByRole("link", { name: later })).not.toHaveAttribute("aria-current", "true");
  });

  await test.step("back from an article opened in the focus layout, the list scrolls to it", async () => {
    await setPreferences(stack.service.origin, library.token, { app_layout: "focus" });
    await page.goto(feed);
    const target = page.getByRole("link", { name: library.issueTitle(ISSUES - 19) });
    await expect(async () => {
      await articles(page).evaluate((element) => element.scrollBy(0, 600));
      await expect(target).toBeInViewport({ timeout: 500 });
    }).toPass();
    await target.click();
    await expect(page).toHaveURL(/\/articles\/[^/?]+\?surface=list$/);
    await page.goBack();
    await expect(page).toHaveURL(feed);
    await expect(page.getByRole("link", { name: library.issueTitle(ISSUES - 19) })).toBeInViewport();
    await expect(page.getByRole("link", { name: library.issueTitle(ISSUES) })).not.toBeInViewport();
  });

  await test.step("on a touch screen, pulling the list down 60 px refreshes it; a shorter pull does not", async () => {
    await page.setViewportSize({ width: 700, height: 900 });
    await page.goto(feed);
    await expect(page.getByRole("link", { name: library.issueTitle(ISSUES) })).toBeVisible();
    await expect(page.getByRole("button", { name: "Refresh" })).toBeHidden();
    const touch = await context.newCDPSession(page);
    await touch.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
    const box = (await articles(page).boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + 40;
    const pull = async (by: number, whilePulled?: () => Promise<void>) => {
      await touch.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
      for (let step = 1; step <= 4; step++) {
        await touch.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y: y + (by * step) / 4 }] });
      }
      await whilePulled?.();
      await touch.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    };
    // The list's own pages only: the player's "what was playing" asks (in_progress) may be refetched
    // at any time by an alert that the library changed.
    const listRequests: string[] = [];
    page.on(
      "request",
      (r) => r.method() === "GET" && r.url().includes("/v1/items?") && !r.url().includes("in_progress=true") && listRequests.push(r.url()),
    );

    await pull(45, () => expect(page.locator('[data-pull-indicator="pulling"]')).toBeVisible());
    await expect(page.locator("[data-pull-indicator]")).toHaveCount(0);
    await page.waitForTimeout(500);
    expect(listRequests).toEqual([]);

    const refetched = page.waitForRequest((r) => r.method() === "GET" && r.url().includes("/v1/items?"));
    await pull(80, () => expect(page.locator('[data-pull-indicator="ready"]')).toBeVisible());
    await refetched;
    await expect(page.getByRole("link", { name: library.issueTitle(ISSUES) })).toBeVisible();
  });
});
