import { readFileSync } from "node:fs";
import path from "node:path";
import type { Page, Request } from "@playwright/test";
import { test, expect, callService as service, createVerifiedAccount, seriousViolations } from "./fixtures";
import { REPO_ROOT } from "./harness/service.mjs";

// The article reader in a plain browser against the reference service and its
// demo library: one account, one browser, one journey through the reader's
// content kinds, actions, keys and hostile content.

const PASSWORD = "correct horse battery";
const HOSTILE = readFileSync(path.join(REPO_ROOT, "service", "src", "demo", "hostile-html.txt"), "utf8")
  .split("\n")
  .filter((line) => line.trim() !== "");

interface ItemRecord {
  id: string;
  title: string | null;
  [field: string]: unknown;
}

async function itemsOf(page: Page, feedId: string): Promise<ItemRecord[]> {
  const answer = await service<{ data: ItemRecord[] }>(page, "GET", `/v1/items?subscription_ids=${feedId}&limit=100`);
  return answer.data;
}

/** Everything the page asked for that did not go to its own origin's pages, API, relay or previews. */
function watchRemoteLoads(page: Page, origin: string): Request[] {
  const stray: Request[] = [];
  page.on("request", (request) => {
    const url = request.url();
    if (url.startsWith("data:") || url.startsWith("about:") || url.startsWith("blob:")) return;
    if (url.startsWith(origin)) {
      const pathname = new URL(url).pathname;
      // Remote images may reach the page only through the relay.
      if (pathname.startsWith("/demo/")) stray.push(request);
      return;
    }
    // The compiled-in service address: the harness forwards it to the same service.
    if (url.startsWith("http://127.0.0.1:39880/")) return;
    stray.push(request);
  });
  return stray;
}

/** An item the service never had, for rendering one piece of hostile HTML as a given kind. */
function fabricated(id: string, html: string, kind: "article" | "newsletter") {
  return {
    id,
    item_type: "article",
    title: `Hostile ${id}`,
    canonical_url: "https://publisher.example/posts/1",
    author: null,
    published_at: new Date().toISOString(),
    is_read: true,
    is_saved: false,
    feeds: [{ id: "hostile-feed", title: "Hostile Feed", source_type: kind === "newsletter" ? "newsletter" : "rss" }],
    content: html,
    summary: null,
    media_url: null,
    language: null,
  };
}

/** The page is where it was, no script of the content ran, nothing went elsewhere. */
async function expectInert(page: Page, address: string, pwned: string[], stray: Request[], label: string) {
  expect(page.url(), label).toBe(address);
  expect(await page.evaluate(() => (window as unknown as { __pwned?: unknown }).__pwned), label).toBeUndefined();
  expect(pwned, label).toEqual([]);
  expect(
    stray.map((r) => r.url()),
    label,
  ).toEqual([]);
}

test("the reader: content kinds, actions, keys, hostile content, translation, accessibility", async ({
  page,
  origin,
  stack,
}) => {
  test.setTimeout(240_000);
  const email = `reader-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, PASSWORD);
  const pwned: string[] = [];
  page.on("dialog", (dialog) => {
    pwned.push(`dialog: ${dialog.message()}`);
    void dialog.dismiss();
  });
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  const stray = watchRemoteLoads(page, origin);
  const subscriptions: Record<string, string> = {};
  const items: Record<string, ItemRecord> = {};

  await test.step("sign in and subscribe to part of the demo library", async () => {
    await page.goto(`${origin}/sign-in`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByRole("button", { name: "Sign In", exact: true }).click();
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
    for (const feed of [
      "field-notes.xml",
      "notas.xml",
      "gazette-fr.xml",
      "social.xml",
      "videos.xml",
      "daily-digest.xml",
    ]) {
      const url = `http://127.0.0.1:${stack.service.port}/demo/feeds/${feed}`;
      const answer = await service<{ status: string }>(page, "POST", "/v1/discovery", { url });
      expect(answer.status, feed).toMatch(/subscribed|existing/);
    }
    const sidebar = await service<{ subscriptions: { id: string; title: string }[] }>(page, "GET", "/v1/sidebar");
    for (const s of sidebar.subscriptions) subscriptions[s.title] = s.id;
    for (const title of [
      "Tarvine Field Notes",
      "Notas del Bucle",
      "La Gazette du Bouclage",
      "Tarvine Social",
      "Tarvine Videos",
    ]) {
      for (const item of await itemsOf(page, subscriptions[title])) items[item.title ?? item.id] = item;
    }
  });

  const article = () => items["One inbox for everything you follow"];

  await test.step("an article on its own route: title, lead image through the relay", async () => {
    await page.goto(`${origin}/articles/${article().id}`);
    await expect(page.getByRole("heading", { level: 1, name: article().title! })).toBeVisible();
    await expect(page).toHaveTitle(`${article().title} | Tarvine`);
    const lead = page.locator("article img[width='896']");
    await expect(lead).toHaveAttribute("src", /^\/images\/[A-Za-z0-9_-]+$/);
    await expect.poll(() => lead.evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBeGreaterThan(0);
    expect(await seriousViolations(page, "main", { ownDocument: true })).toEqual([]);
  });

  await test.step("save and unsave with S", async () => {
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("s");
    await expect(page.getByRole("button", { name: "Unsave" })).toBeVisible();
    await expect
      .poll(async () => (await service<ItemRecord>(page, "GET", `/v1/items/${article().id}`)).is_saved)
      .toBe(true);
    await page.keyboard.press("s");
    await expect(page.getByRole("button", { name: "Save", exact: true })).toBeVisible();
    await expect
      .poll(async () => (await service<ItemRecord>(page, "GET", `/v1/items/${article().id}`)).is_saved)
      .toBe(false);
  });

  await test.step("notes with N: 801 characters refused, 800 saved", async () => {
    await page.keyboard.press("n");
    const dialog = page.getByRole("dialog", { name: "Article Notes" });
    await expect(dialog).toBeVisible();
    await expect(dialog.getByText("Add your personal notes about this article")).toBeVisible();
    const field = dialog.getByRole("textbox", { name: "Notes" });
    await expect(field).toBeFocused();
    await field.fill("x".repeat(801));
    await expect(dialog.getByText("Notes must be 800 characters or less")).toBeVisible();
    await expect(dialog.getByText("801 / 800")).toBeVisible();
    await expect(dialog.getByRole("button", { name: "Save" })).toBeDisabled();
    // A key the reader owns does nothing while a dialog is open.
    await page.keyboard.press("s");
    await field.fill("y".repeat(800));
    await expect(dialog.getByText("800 / 800")).toBeVisible();
    await page.keyboard.press("Tab");
    await expect(dialog.getByRole("button", { name: "Save" })).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(dialog).toBeHidden();
    await expect(page.getByRole("complementary", { name: "Your notes" })).toHaveText("y".repeat(800));
    const stored = await service<ItemRecord>(page, "GET", `/v1/items/${article().id}`);
    expect(stored.notes).toBe("y".repeat(800));
    expect(stored.is_saved).toBe(false);
  });

  await test.step("tags with T, creating a new tag", async () => {
    await page.keyboard.press("t");
    const dialog = page.getByRole("dialog", { name: "Manage Tags" });
    await expect(dialog).toBeVisible();
    await page.keyboard.type("Slow reading");
    await expect(dialog.getByRole("button", { name: 'Create "Slow reading"' })).toBeVisible();
    await page.keyboard.press("Enter");
    await expect(dialog.getByRole("listitem").filter({ hasText: "Slow reading" })).toBeVisible();
    await dialog.getByRole("button", { name: "Save" }).focus();
    await page.keyboard.press("Enter");
    await expect(dialog).toBeHidden();
    await expect(page.getByRole("list", { name: "Tags" }).getByRole("link", { name: "Slow reading" })).toBeVisible();
    const stored = await service<ItemRecord & { tags: { name: string }[] }>(page, "GET", `/v1/items/${article().id}`);
    expect(stored.tags.map((t) => t.name)).toEqual(["Slow reading"]);
  });

  await test.step("reading preferences with P, by keyboard", async () => {
    await page.keyboard.press("p");
    const dialog = page.getByRole("dialog", { name: "Reading Preferences" });
    await expect(dialog).toBeVisible();
    await dialog.getByRole("radio", { name: "Extra Large" }).focus();
    await page.keyboard.press("Space");
    await expect(dialog.getByRole("radio", { name: "Extra Large" })).toHaveAttribute("aria-checked", "true");
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
    await expect(page.locator("article").first()).toHaveAttribute("style", /--reader-size: 1\.5rem/);
    await expect
      .poll(async () => (await service<{ font_size: string }>(page, "GET", "/v1/user/preferences")).font_size)
      .toBe("xl");
  });

  await test.step("full content from the action menu, by keyboard; the menu's letters are not the reader's keys", async () => {
    await page.getByRole("button", { name: "Article actions" }).focus();
    await page.keyboard.press("Enter");
    // S jumps to "Show full content" in the open menu, and must not save the article.
    await page.keyboard.press("s");
    await expect(page.getByRole("menuitem", { name: "Show full content" })).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(page.getByText("Full content loaded")).toBeVisible();
    await expect(page.getByRole("button", { name: "Save", exact: true })).toBeVisible();
    expect((await service<ItemRecord>(page, "GET", `/v1/items/${article().id}`)).is_saved).toBe(false);
    await expect
      .poll(async () => (await service<ItemRecord>(page, "GET", `/v1/items/${article().id}`)).prefers_full_content)
      .toBe(true);
  });

  await test.step("J and K in the split pane, then on the article's own route", async () => {
    const feed = subscriptions["Tarvine Field Notes"];
    const ordered = (
      await service<{ data: ItemRecord[] }>(
        page,
        "GET",
        `/v1/items?subscription_ids=${feed}&item_type=article&limit=24`,
      )
    ).data;
    await page.goto(`${origin}/feeds/${feed}`);
    await page.getByText(ordered[0].title!, { exact: true }).first().click();
    const pane = page.locator("[data-reader='pane']");
    await expect(pane.getByRole("heading", { level: 1 })).toHaveText(ordered[0].title!);
    await page.keyboard.press("j");
    await expect(pane.getByRole("heading", { level: 1 })).toHaveText(ordered[1].title!);
    await page.keyboard.press("k");
    await expect(pane.getByRole("heading", { level: 1 })).toHaveText(ordered[0].title!);
    // Escape closes the pane.
    await page.keyboard.press("Escape");
    await expect(pane).toHaveCount(0);

    // Below the split layout's width the list opens articles on their own route.
    await page.setViewportSize({ width: 900, height: 860 });
    await page.getByText(ordered[1].title!, { exact: true }).first().click();
    await expect(page).toHaveURL(new RegExp(`/articles/${ordered[1].id}\\?surface=`));
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(ordered[1].title!);
    await page.keyboard.press("j");
    await expect(page).toHaveURL(new RegExp(`/articles/${ordered[2].id}\\?surface=`));
    // Keys wait while the next article loads.
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(ordered[2].title!);
    await page.keyboard.press("k");
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(ordered[1].title!);
    await page.keyboard.press("k");
    await expect(page).toHaveURL(new RegExp(`/articles/${ordered[0].id}\\?surface=`));
    await expect(page.getByRole("button", { name: "Previous" })).toBeDisabled();
    await page.setViewportSize({ width: 1280, height: 860 });
  });

  await test.step("Next at the last loaded item loads the next page and moves once", async () => {
    const feed = subscriptions["Tarvine Daily Digest"];
    const firstPages = (
      await service<{ data: ItemRecord[] }>(
        page,
        "GET",
        `/v1/items?subscription_ids=${feed}&item_type=article&limit=48`,
      )
    ).data;
    await page.setViewportSize({ width: 900, height: 860 });
    await page.goto(`${origin}/feeds/${feed}`);
    await expect(page.getByText(firstPages[0].title!, { exact: true }).first()).toBeVisible();
    await page.evaluate(
      (to) => (window as unknown as { next: { router: { push(href: string): void } } }).next.router.push(to),
      `/articles/${firstPages[23].id}?surface=list`,
    );
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(firstPages[23].title!);
    await expect(page.getByRole("button", { name: "Next" })).toBeEnabled();
    // Twice in quick succession: one move.
    await page.keyboard.press("j");
    await page.keyboard.press("j");
    await expect(page).toHaveURL(new RegExp(`/articles/${firstPages[24].id}\\?surface=list`));
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(firstPages[24].title!);
    await page.setViewportSize({ width: 1280, height: 860 });
  });

  await test.step("a missing article says so", async () => {
    await page.goto(`${origin}/articles/no-such-article`);
    await expect(page.getByRole("heading", { name: "Article no longer available" })).toBeVisible();
    await expect(page.getByText("This article may have been removed or expired.")).toBeVisible();
    await expect(page.getByRole("button", { name: "Try Again" })).toBeVisible();
    await expect(page.getByRole("link", { name: "Go to Inbox" })).toBeVisible();
  });

  await test.step("a social post and a video", async () => {
    const post = Object.values(items).find((i) => (i.platform_metadata as { mastodon?: unknown } | null)?.mastodon);
    expect(post).toBeTruthy();
    await page.goto(`${origin}/articles/${post!.id}`);
    await expect(page.getByText("@tarvine@mastodon.tarvine.localhost")).toBeVisible();
    await expect(page.getByRole("heading", { level: 1 })).toHaveCount(0);
    const video = items["A two-minute tour of the reader"];
    await page.goto(`${origin}/articles/${video.id}`);
    await expect(page.getByRole("link", { name: "Watch on YouTube →" })).toHaveAttribute(
      "href",
      "https://www.youtube.com/watch?v=tarvineDemo",
    );
    // Nothing loads from the video host until the user starts the video.
    await expect(page.getByRole("button", { name: /^Play video/ })).toBeVisible();
    await expect(page.locator("iframe")).toHaveCount(0);
  });

  await test.step("hostile HTML from the service: the article and a newsletter issue", async () => {
    const sampler = items["Hostile HTML sampler"];
    const address = `${origin}/articles/${sampler.id}`;
    await page.goto(address);
    await expect(page.getByRole("heading", { level: 1, name: "Hostile HTML sampler" })).toBeVisible();
    await expect(page.getByText("inline style beacon")).toBeVisible();
    await expect(
      page.locator(
        "[data-remote-content] a[href^='tarvine:'], [data-remote-content] a[href^='javascript:'], [data-remote-content] a[href^='/']",
      ),
    ).toHaveCount(0);
    await page.waitForTimeout(500);
    await expectInert(page, address, pwned, stray, "sampler article");

    const newsletter = await service<{ id: string; newsletter_address: string }>(
      page,
      "POST",
      "/v1/subscriptions/newsletters",
      { title: "Hostile Weekly" },
    );
    const html = `<h2>Hostile HTML sampler</h2>\n${HOSTILE.join("\n")}`;
    const delivered = await fetch(`${stack.service.origin}/dev/newsletters/deliver`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ to: newsletter.newsletter_address, subject: "Every hostile line", html }),
    });
    expect(delivered.status).toBe(201);
    const { item_id } = (await delivered.json()) as { item_id: string };
    const issue = `${origin}/articles/${item_id}`;
    await page.goto(issue);
    const frame = page.locator("iframe[title^='Newsletter issue']");
    await expect(frame).toHaveAttribute("sandbox", "allow-popups allow-popups-to-escape-sandbox");
    await expect(page.frameLocator("iframe[title^='Newsletter issue']").getByText("inline style beacon")).toBeVisible();
    await page.waitForTimeout(500);
    await expectInert(page, issue, pwned, stray, "newsletter issue");
    expect(await seriousViolations(page, "main", { ownDocument: true })).toEqual([]);
  });

  await test.step("every hostile line alone, as an article and as a newsletter", async () => {
    const cases = new Map<string, ReturnType<typeof fabricated>>();
    HOSTILE.forEach((line, index) => {
      cases.set(`hostile-a${index}`, fabricated(`hostile-a${index}`, line, "article"));
      cases.set(`hostile-n${index}`, fabricated(`hostile-n${index}`, line, "newsletter"));
    });
    await page.route(/\/v1\/items\/hostile-[an]\d+(\/.*)?(\?.*)?$/, async (route) => {
      const match = /\/v1\/items\/(hostile-[an]\d+)(\/.*)?/.exec(route.request().url())!;
      const item = match[2] ? undefined : cases.get(match[1]);
      if (!item) return route.fulfill({ status: 404, json: { error: "NOT_FOUND", message: "Item not found" } });
      return route.fulfill({ status: 200, json: item });
    });
    // One document for all of them: moving between articles inside the page is
    // what the reader does anyway, and far quicker than loading it each time.
    await page.goto(`${origin}/articles/hostile-a0`);
    for (const [id, item] of cases) {
      const address = `${origin}/articles/${id}`;
      await page.evaluate(
        (to) => (window as unknown as { next: { router: { push(href: string): void } } }).next.router.push(to),
        `/articles/${id}`,
      );
      await expect(page).toHaveURL(address);
      await expect(page.getByRole("heading", { level: 1, name: item.title })).toBeVisible();
      const content = id.startsWith("hostile-n")
        ? page.frameLocator("iframe[title^='Newsletter issue']")
        : page.locator("article");
      // Links stay links only for http(s) and mailto, without their tracking parameters.
      if (item.content.includes("tracked link"))
        await expect(content.getByRole("link", { name: "tracked link" })).toHaveAttribute(
          "href",
          "https://example.org/story?id=7",
        );
      if (item.content.includes("scheme link"))
        await expect(content.getByText("scheme link back into the program")).not.toHaveAttribute("href");
      await expectInert(page, address, pwned, stray, `${id}: ${item.content}`);
    }
    await page.unroute(/\/v1\/items\/hostile-/);
  });

  await test.step("a Spanish article translated", async () => {
    const spanish = items["Leer sin prisa"];
    await page.goto(`${origin}/articles/${spanish.id}`);
    const translate = page.getByRole("button", { name: "Translate" });
    await expect(translate).toBeVisible();
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("l");
    await expect(page.getByRole("button", { name: "Translated from Español" })).toBeVisible({ timeout: 60_000 });
    await expect(page.getByRole("heading", { level: 1 })).not.toHaveText("Leer sin prisa");
    await page.keyboard.press("l");
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Leer sin prisa");
  });

  await test.step("a French article: no offline pair to English, and the reader says so", async () => {
    const french = items["Le service local ouvre ses portes"];
    await page.goto(`${origin}/articles/${french.id}`);
    await page.getByRole("button", { name: "Translate" }).click();
    await expect(page.getByText(/not available/)).toBeVisible();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Le service local ouvre ses portes");
  });

  expect(pageErrors).toEqual([]);
  expect(pwned).toEqual([]);
});
