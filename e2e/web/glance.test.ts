import AxeBuilder from "@axe-core/playwright";
import type { Page } from "@playwright/test";
import { test, expect, createVerifiedAccount } from "./fixtures";

// At a Glance against the reference service: stories gathered from several
// sources, a story opened for 1.5 s marking its items read (the sidebar's
// counts and the service agree), one closed sooner marking nothing, a refused
// mark taken back, the briefing toggle kept by the service, the narrow
// window's bottom sheet and the story pictures through the image relay.

const PASSWORD = "correct horse battery";

/** Two events, each reported by several newsletters, newest subject last. */
const EVENTS = {
  bridge: [
    ["Harbour Herald", "Harbour bridge reopens after storm repairs"],
    ["Coastal Courier", "Storm repairs finished as harbour bridge reopens"],
    ["Morning Ferry", "Harbour bridge reopens to traffic after storm repairs"],
  ],
  orchard: [
    ["Harbour Herald", "Valley orchard festival draws record apple harvest crowds"],
    ["Coastal Courier", "Record crowds at valley orchard festival apple harvest"],
  ],
} as const;

interface Sidebar {
  total_unread: number;
  subscriptions: { id: string; title: string; unread_count: number }[];
}
interface StoryRecord {
  cluster_key: string;
  label?: string;
  items: { id: string; is_read: boolean; feeds: { id: string }[] }[];
}

async function call<T>(origin: string, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const answer = await fetch(`${origin}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${await answer.text()}`);
  return (await answer.json()) as T;
}

/** An account with a demo web feed (pictures) and three newsletters carrying the two events. */
async function makeLibrary(serviceOrigin: string, email: string): Promise<string> {
  await createVerifiedAccount(serviceOrigin, email, PASSWORD);
  const signIn = await fetch(`${serviceOrigin}/api/auth/sign-in/email`, {
    method: "POST",
    headers: { "content-type": "application/json", origin: serviceOrigin },
    body: JSON.stringify({ email, password: PASSWORD }),
  });
  const token = signIn.headers.get("set-auth-token");
  if (!signIn.ok || !token) throw new Error(`sign-in: ${signIn.status}`);
  await call(serviceOrigin, token, "POST", "/v1/discovery", { url: `${serviceOrigin}/demo/feeds/field-notes.xml` });
  const addresses = new Map<string, string>();
  for (const [title] of [...EVENTS.bridge, ...EVENTS.orchard]) {
    if (addresses.has(title)) continue;
    const made = await call<{ newsletter_address: string }>(serviceOrigin, token, "POST", "/v1/subscriptions/newsletters", { title });
    addresses.set(title, made.newsletter_address);
  }
  for (const [title, subject] of [...EVENTS.orchard, ...EVENTS.bridge]) {
    const answer = await fetch(`${serviceOrigin}/dev/newsletters/deliver`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ to: addresses.get(title), subject, html: `<p>${subject}. More in the full issue.</p>` }),
    });
    if (!answer.ok) throw new Error(`deliver: ${answer.status} ${await answer.text()}`);
    // Distinct publication times keep each story's newest item first.
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return token;
}

async function seriousViolations(page: Page, selector: string): Promise<string[]> {
  const results = await new AxeBuilder({ page }).include(selector).analyze();
  return results.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

const feedLink = (page: Page, title: string, count: number) =>
  page
    .getByRole("navigation")
    .getByRole("link", { name: count > 0 ? `${title} ${count} unread` : title, exact: true })
    .first();

test("At a Glance: multi-source stories, reading one, the briefing and the narrow sheet", async ({ page, origin, stack }) => {
  test.setTimeout(180_000);
  const email = `glance-${Date.now()}@example.test`;
  const token = await makeLibrary(stack.service.origin, email);
  const service = <T>(method: string, path: string, body?: unknown) => call<T>(stack.service.origin, token, method, path, body);
  const stories = async () => (await service<{ data: StoryRecord[] }>("GET", "/v1/stories?limit=24")).data;
  const storyOf = async (subject: string) => (await stories()).find((s) => s.label === subject)!;
  const bridgeTitle = EVENTS.bridge.at(-1)![1];
  const orchardTitle = EVENTS.orchard.at(-1)![1];
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));

  await test.step("sign in", async () => {
    await page.goto(`${origin}/sign-in`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByLabel("Password").press("Enter");
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
  });

  const wall = page.getByRole("region", { name: "Stories" });
  const card = (title: string) => wall.getByRole("article").filter({ has: page.getByRole("button", { name: title }) });

  await test.step("the wall shows each event once with all its sources", async () => {
    await page.goto(`${origin}/`);
    await expect(page).toHaveTitle("At a Glance | Tarvine");
    await expect(page.getByRole("heading", { level: 1, name: "At a Glance" })).toBeVisible();
    // The new feeds sit in the sidebar's closed "Uncategorized" group; open it to see their counts.
    await page.getByRole("button", { name: "Expand Uncategorized" }).click();
    await expect(feedLink(page, "Harbour Herald", 2)).toBeVisible();
    await expect(card(bridgeTitle)).toHaveCount(1);
    await expect(card(bridgeTitle)).toContainText("Morning Ferry");
    await expect(card(bridgeTitle).locator("[data-source]")).toHaveCount(3);
    await expect(card(orchardTitle)).toHaveCount(1);
    // 1280 px: three columns, the first stories placed left to right.
    await expect(wall.locator(":scope > div > div")).toHaveCount(3);
    expect(await seriousViolations(page, "main")).toEqual([]);
  });

  await test.step("story pictures come through the image relay", async () => {
    const picture = wall.locator("article img.h-48").first();
    await expect(picture).toHaveAttribute("src", /^\/images\/[A-Za-z0-9_-]+$/);
    await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBeGreaterThan(0);
  });

  await test.step("closing a story within 1.5 s marks nothing read", async () => {
    const button = card(orchardTitle).getByRole("button", { name: orchardTitle });
    await button.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: orchardTitle });
    await expect(dialog.getByRole("link")).toHaveCount(EVENTS.orchard.length);
    await page.keyboard.press("Escape");
    await expect(dialog).toHaveCount(0);
    await expect(button).toBeFocused();
    await page.waitForTimeout(2500);
    expect((await storyOf(orchardTitle)).items.every((item) => !item.is_read)).toBe(true);
    await expect(feedLink(page, "Coastal Courier", 2)).toBeVisible();
  });

  await test.step("a refused mark is taken back and named", async () => {
    await page.route("**/v1/stories/*/read", (route) => route.fulfill({ status: 500, json: { error: "INTERNAL", message: "boom" } }));
    await card(bridgeTitle).getByRole("button", { name: bridgeTitle }).click();
    await expect(page.getByText("Failed to mark story as read")).toBeVisible({ timeout: 5000 });
    // The open dialog hides the rest of the page from assistive technology, so the counts are read after it.
    await page.keyboard.press("Escape");
    await expect(feedLink(page, "Harbour Herald", 2)).toBeVisible();
    await expect(card(bridgeTitle)).not.toHaveAttribute("data-read", "true");
    await page.unroute("**/v1/stories/*/read");
  });

  await test.step("a story open for 1.5 s marks its items read; the counts drop here and in the service", async () => {
    const before = await service<Sidebar>("GET", "/v1/sidebar");
    const button = card(bridgeTitle).getByRole("button", { name: bridgeTitle });
    await button.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: bridgeTitle });
    await expect(dialog).toContainText("3 articles from 3 sources");
    await expect(dialog.locator('a[data-read="true"]')).toHaveCount(3);
    const href = await dialog.getByRole("link").first().getAttribute("href");
    expect(href).toMatch(/^\/articles\/[^?]+\?surface=story$/);
    await expect.poll(async () => (await storyOf(bridgeTitle)).items.every((item) => item.is_read)).toBe(true);
    const after = await service<Sidebar>("GET", "/v1/sidebar");
    expect(after.total_unread).toBe(before.total_unread - 3);
    await page.keyboard.press("Escape");
    for (const title of ["Harbour Herald", "Coastal Courier"]) await expect(feedLink(page, title, 1)).toBeVisible();
    await expect(feedLink(page, "Morning Ferry", 0)).toBeVisible();
    await expect(card(bridgeTitle)).toHaveAttribute("data-read", "true");
  });

  await test.step("the briefing toggle switches the view and the service keeps it", async () => {
    await page.getByRole("button", { name: "Switch to briefing" }).click();
    const briefing = page.getByRole("region", { name: "Briefing" });
    await expect(briefing.getByRole("button", { name: orchardTitle })).toBeVisible();
    await expect.poll(async () => (await service<{ glance_view: string }>("GET", "/v1/user/preferences")).glance_view).toBe("briefing");
    expect(await seriousViolations(page, "main")).toEqual([]);
    await page.reload();
    await expect(briefing.getByRole("button", { name: orchardTitle })).toBeVisible();
    await page.getByRole("button", { name: "Switch to stories" }).click();
    await expect(wall).toBeVisible();
    await expect.poll(async () => (await service<{ glance_view: string }>("GET", "/v1/user/preferences")).glance_view).toBe("stories");
  });

  await test.step("a narrow window has one column and opens a story as a bottom sheet", async () => {
    await page.setViewportSize({ width: 600, height: 800 });
    await expect(wall.locator(":scope > div > div")).toHaveCount(1);
    await card(orchardTitle).getByRole("button", { name: orchardTitle }).click();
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
