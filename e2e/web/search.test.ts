import type { Page } from "@playwright/test";
import { test, expect, createVerifiedAccount, seriousViolations } from "./fixtures";

// Search against the reference service, in the browser: the global search
// finds an article by a word of its body and ranks the one with the word in
// its title first; a filtered article search is saved, updated, renamed,
// applied and deleted; the command palette is worked with the keyboard alone.

const PASSWORD = "correct horse battery";
const WORD = "zephyrine";
const TITLED = "Zephyrine tides at the harbour";
const IN_BODY = "Notes from the lighthouse";
const LONG_NAME = "A search name that goes on for much longer than sixty-four characters allows";

async function call<T>(origin: string, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const answer = await fetch(`${origin}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${await answer.text()}`);
  return (await answer.json()) as T;
}

/** An account with one newsletter: the word in one issue's title, deep in another's body, in none of the rest. */
async function makeLibrary(serviceOrigin: string, email: string): Promise<string> {
  await createVerifiedAccount(serviceOrigin, email, PASSWORD);
  const signIn = await fetch(`${serviceOrigin}/api/auth/sign-in/email`, {
    method: "POST",
    headers: { "content-type": "application/json", origin: serviceOrigin },
    body: JSON.stringify({ email, password: PASSWORD }),
  });
  const token = signIn.headers.get("set-auth-token");
  if (!signIn.ok || !token) throw new Error(`sign-in: ${signIn.status}`);
  const letter = await call<{ newsletter_address: string }>(serviceOrigin, token, "POST", "/v1/subscriptions/newsletters", {
    title: "Coastal Letters",
  });
  const filler = "<p>The tide came in and went out again, as it does every day along this coast.</p>".repeat(12);
  const issues = [
    { subject: IN_BODY, html: `${filler}<p>Late in the evening a ${WORD} glow lit the water.</p>` },
    { subject: "Weather for the week", html: "<p>Rain, then sun, then rain.</p>" },
    { subject: TITLED, html: "<p>The harbour master wrote about the tides.</p>" },
  ];
  for (const issue of issues) {
    const answer = await fetch(`${serviceOrigin}/dev/newsletters/deliver`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ to: letter.newsletter_address, ...issue }),
    });
    if (!answer.ok) throw new Error(`deliver: ${answer.status}`);
  }
  return token;
}

const toast = (page: Page, text: string) => page.locator("[data-sonner-toast]").filter({ hasText: text });

test("search: ranked results, saved searches, and the palette by keyboard", async ({ page, context, origin, stack }) => {
  test.setTimeout(180_000);
  const email = `search-${Date.now()}@example.test`;
  const token = await makeLibrary(stack.service.origin, email);
  const signIn = await context.request.post(`${origin}/api/auth/sign-in/email`, {
    headers: { origin, "content-type": "application/json" },
    data: { email, password: PASSWORD },
  });
  expect(signIn.ok()).toBe(true);
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));

  await test.step("/search finds the article by a body word, the titled one first, words marked", async () => {
    await page.goto(`${origin}/search`);
    const field = page.getByPlaceholder("Start typing to search...");
    await expect(field).toBeFocused();
    await expect(page.getByText("What are you looking for?")).toBeVisible();
    await field.fill(WORD.toUpperCase());
    const articles = page.getByRole("region", { name: "Articles" }).getByRole("link");
    await expect(articles).toHaveCount(2);
    await expect(articles.nth(0)).toContainText(TITLED);
    await expect(articles.nth(1)).toContainText(IN_BODY);
    await expect(articles.nth(0).locator("mark")).toHaveText("Zephyrine");
    // The feed is found by its own name too, under its own section.
    await field.fill("coastal");
    await expect(page.getByRole("region", { name: "Feeds" }).getByRole("link", { name: /Coastal Letters/ })).toBeVisible();
    await field.fill("nothing-like-this-anywhere");
    await expect(page.getByText("No results found")).toBeVisible();

    await field.fill(WORD);
    await page.getByRole("tab", { name: "Articles" }).click();
    await expect(page.getByRole("tabpanel").getByRole("link")).toHaveCount(2);
    expect(await seriousViolations(page)).toEqual([]);
    // Back from a result, the search is still there.
    await page.getByRole("tabpanel").getByRole("link").first().click();
    await expect(page).toHaveURL(/\/articles\/[^/?]+\?surface=search$/);
    await page.goBack();
    await expect(page.getByPlaceholder("Start typing to search...")).toHaveValue(WORD);
    await expect(page.getByRole("tab", { name: "Articles" })).toHaveAttribute("aria-selected", "true");
  });

  await test.step("a filtered search is saved under a name of at most 64 characters, then updated", async () => {
    await page.goto(`${origin}/inbox`);
    await page.getByRole("button", { name: "Article actions" }).click();
    await page.getByRole("menuitem", { name: "Filter articles" }).click();
    await page.getByPlaceholder("Search articles...").fill(WORD);
    await page.getByRole("button", { name: "Apply" }).click();
    await expect(page).toHaveURL(/\/inbox\/search$/);
    await expect(page.getByRole("heading", { name: "Search Results" })).toBeVisible();
    await expect(page.getByRole("link", { name: TITLED })).toBeVisible();

    await page.getByRole("button", { name: "Save", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Save Search" });
    await expect(dialog.getByRole("button", { name: "Save" })).toBeDisabled();
    await dialog.getByLabel("Name").fill("   ");
    await expect(dialog.getByRole("button", { name: "Save" })).toBeDisabled();
    await dialog.getByLabel("Name").fill(LONG_NAME);
    await expect(dialog.getByLabel("Name")).toHaveValue(LONG_NAME.slice(0, 64));
    await dialog.getByLabel("Name").fill("Glowing water");
    expect(await seriousViolations(page, "[role=dialog]")).toEqual([]);
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(toast(page, "Saved search created")).toBeVisible();
    await expect(page.getByRole("heading", { name: "Glowing water" })).toBeVisible();

    // The read-state tabs narrow the applied search; "Save" now updates it.
    // (The titled issue was opened above, so it is read.)
    await page.getByRole("button", { name: "Unread", exact: true }).click();
    await expect(page.getByRole("link", { name: TITLED })).toHaveCount(0);
    await expect(page.getByRole("link", { name: IN_BODY })).toBeVisible();
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await expect(toast(page, "Saved search updated")).toBeVisible();
    const saved = await call<{ data: { name: string; query_data: Record<string, unknown> }[] }>(
      stack.service.origin,
      token,
      "GET",
      "/v1/saved-searches",
    );
    expect(saved.data).toEqual([
      expect.objectContaining({
        name: "Glowing water",
        query_data: { query: WORD, include_global: false, include_body: true, is_read: "unread" },
      }),
    ]);
    expect(await seriousViolations(page)).toEqual([]);
  });

  await test.step("/automation/searches renames the search and applies it", async () => {
    await page.goto(`${origin}/automation/searches`);
    const table = page.getByRole("table");
    await expect(table.getByRole("button", { name: "Glowing water", exact: true })).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);
    await page.getByRole("button", { name: "Actions for Glowing water" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const dialog = page.getByRole("dialog", { name: "Rename saved search" });
    await expect(dialog.getByLabel("Search name")).toHaveValue("Glowing water");
    await dialog.getByLabel("Search name").fill("Lit harbour");
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(toast(page, "Saved search renamed")).toBeVisible();
    await expect(table.getByRole("button", { name: "Lit harbour", exact: true })).toBeVisible();
    await page.getByPlaceholder("Search saved searches...").fill("nomatch");
    await expect(page.getByText("No searches found")).toBeVisible();
    await page.getByPlaceholder("Search saved searches...").fill("harb");
    await table.getByRole("button", { name: "Lit harbour", exact: true }).click();

    await expect(page).toHaveURL(/\/inbox\/search$/);
    await expect(page.getByRole("heading", { name: "Lit harbour" })).toBeVisible();
    await expect(page.getByRole("button", { name: "Unread", exact: true })).toHaveAttribute("aria-pressed", "true");
    // Its read-state filter applied: the issue opened earlier is read and left out.
    await expect(page.getByRole("link", { name: IN_BODY })).toBeVisible();
    await expect(page.getByRole("link", { name: TITLED })).toHaveCount(0);

    // Another list shows its own scope: the search's filter (and its saved search) is gone.
    await page.getByRole("link", { name: "Inbox", exact: true }).click();
    await expect(page.getByRole("heading", { name: "Inbox" })).toBeVisible();
    await page.getByRole("button", { name: "Article actions" }).click();
    await page.getByRole("menuitem", { name: "Filter articles" }).click();
    await expect(page.getByPlaceholder("Search articles...")).toHaveValue("");
    await page.keyboard.press("Escape");
  });

  await test.step("the palette opens with Ctrl+K and is worked by keyboard alone", async () => {
    await page.goto(`${origin}/search`);
    await page.getByRole("heading", { name: "Search" }).click();
    await page.keyboard.press("Control+k");
    const palette = page.getByRole("dialog", { name: "Command Palette" });
    await expect(palette).toBeVisible();
    await expect(palette.getByRole("combobox")).toBeFocused();
    // Ctrl+K again closes it, and the next one starts empty.
    await page.keyboard.type("weather");
    await page.keyboard.press("Control+k");
    await expect(palette).toBeHidden();
    await page.keyboard.press("Control+k");
    await expect(palette.getByRole("combobox")).toHaveValue("");

    await page.keyboard.type(WORD);
    await expect(palette.getByRole("option")).toHaveCount(2);
    expect(await seriousViolations(page, "[role=dialog]")).toEqual([]);
    // Tab reaches the tabs; the arrows move between them.
    await page.keyboard.press("Tab");
    await expect(palette.getByRole("tab", { name: "All" })).toBeFocused();
    await page.keyboard.press("ArrowRight");
    await expect(palette.getByRole("tab", { name: "Articles" })).toHaveAttribute("aria-selected", "true");
    await page.keyboard.press("Shift+Tab");
    await expect(palette.getByRole("combobox")).toBeFocused();
    // The Articles tab's own answer may arrive after the arrow and put the selection back on the
    // first row: press it again until the second row, the match in a body, is selected.
    const selected = palette.getByRole("option", { selected: true });
    await expect(async () => {
      if (!(await selected.textContent())?.includes(IN_BODY)) await page.keyboard.press("ArrowDown");
      await expect(selected).toContainText(IN_BODY, { timeout: 1_000 });
    }).toPass({ timeout: 15_000 });
    await page.keyboard.press("Enter");
    await expect(palette).toBeHidden();
    await expect(page).toHaveURL(/\/articles\/[^/?]+\?surface=search$/);
    await expect(page.getByRole("heading", { name: IN_BODY })).toBeVisible();

    // The window event opens it too; a saved search chosen there is applied.
    await page.evaluate(() => window.dispatchEvent(new Event("tarvine:open-command-palette")));
    await expect(palette).toBeVisible();
    await page.keyboard.type("lit harb");
    await expect(palette.getByRole("option", { name: /Lit harbour/ })).toBeVisible();
    while (!((await palette.getByRole("option", { selected: true }).textContent()) ?? "").includes("Lit harbour")) {
      await page.keyboard.press("ArrowDown");
    }
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(/\/inbox\/search$/);
    await expect(page.getByRole("heading", { name: "Lit harbour" })).toBeVisible();
  });

  await test.step("Ctrl+E goes to Discover's search", async () => {
    await page.keyboard.press("Control+e");
    // Discover reads and then drops its "search" key, so either address is the right one.
    await expect(page).toHaveURL(/\/discover(\?search=1)?$/);
    await expect(page.getByRole("heading", { name: "Discover", level: 1 })).toBeVisible();
  });

  await test.step("a deleted search leaves the table inviting the first one again", async () => {
    await page.goto(`${origin}/automation/searches`);
    await page.getByRole("button", { name: "Actions for Lit harbour" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    const confirm = page.getByRole("alertdialog", { name: "Delete saved search" });
    await expect(confirm).toContainText("This action cannot be undone.");
    await confirm.getByRole("button", { name: "Delete" }).click();
    await expect(toast(page, "Saved search deleted")).toBeVisible();
    await expect(page.getByText("Save your first search")).toBeVisible();
  });

  expect(pageErrors).toEqual([]);
});
