import type { Page } from "@playwright/test";
import { test, expect, callService as service, createVerifiedAccount, seriousViolations } from "./fixtures";

// The organization screens in a plain browser against the reference service:
// a fresh account with four demo feeds and a folder; a bulk move and a bulk
// unsubscribe that the sidebar follows, a refused bulk change taken back, a
// new newsletter's address, folders and tags created, renamed and deleted,
// and axe on every tab.

const PASSWORD = "correct horse battery";
const FEEDS = ["field-notes.xml", "loopback-gazette.xml", "small-web.json", "daily-digest.xml"];

interface Subscription {
  id: string;
  title: string;
  folder_id: string | null;
  is_active: boolean;
}

const subscriptions = async (page: Page) =>
  (await service<{ data: Subscription[] }>(page, "GET", "/v1/subscriptions?all=true&limit=100&offset=0")).data;

test("organization: bulk changes the sidebar follows, a refused one taken back, a newsletter, folders and tags", async ({
  page,
  origin,
  stack,
}) => {
  test.setTimeout(180_000);
  await page.setViewportSize({ width: 1440, height: 900 });
  const email = `organization-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, PASSWORD);
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  const main = page.getByRole("main");
  const sidebar = page.getByRole("region", { name: "Feeds" });
  const tabs = page.getByRole("navigation", { name: "Organization" });
  const toast = (text: string) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  let titles: string[] = [];

  await test.step("sign in with four feeds and a folder", async () => {
    await page.goto(`${origin}/sign-in`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByLabel("Password").press("Enter");
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
    for (const file of FEEDS) {
      const url = `http://127.0.0.1:${stack.service.port}/demo/feeds/${file}`;
      const answer = await service<{ status: string }>(page, "POST", "/v1/discovery", { url });
      expect(answer.status).toMatch(/subscribed|existing/);
    }
    await service(page, "POST", "/v1/folders", { name: "Reading" });
    titles = (await subscriptions(page)).map((s) => s.title).sort((a, b) => a.localeCompare(b));
    expect(titles).toHaveLength(4);
  });

  await test.step("/organization opens the feeds tab with every feed", async () => {
    await page.goto(`${origin}/organization`);
    await expect(page).toHaveURL(`${origin}/organization/feeds`);
    await expect(tabs.locator('[aria-current="page"]')).toHaveText("Feeds");
    for (const title of titles) await expect(main.getByRole("link", { name: title, exact: true })).toBeVisible();
    await expect(main.getByText(`Showing 1-4 of 4`)).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);
  });

  const [first, second, third] = titles;
  await test.step("a refused bulk mute is taken back with the service's message", async () => {
    await page.route(
      "**/v1/subscriptions",
      (route) =>
        route.request().method() === "PATCH"
          ? route.fulfill({ status: 503, contentType: "application/json", body: '{"message":"Library is read-only"}' })
          : route.fallback(),
      { times: 1 },
    );
    await main.getByRole("checkbox", { name: `Select ${first}` }).check();
    await main.getByRole("checkbox", { name: `Select ${second}` }).check();
    await main.getByRole("button", { name: "Bulk actions" }).click();
    await expect(page.getByRole("menuitem", { name: "Unmute" })).toHaveCount(0);
    // An open menu must not leave the rest of the page hidden from assistive technology yet focusable.
    expect(await seriousViolations(page, "body")).toEqual([]);
    await page.getByRole("menuitem", { name: "Mute", exact: true }).click();
    await expect(toast("Library is read-only")).toBeVisible();
    await expect(main.getByText("Muted", { exact: true })).toHaveCount(0);
    expect((await subscriptions(page)).every((s) => s.is_active)).toBe(true);
  });

  await test.step("bulk move to a folder: the table, the service and the sidebar agree", async () => {
    await main.getByRole("checkbox", { name: `Select ${first}` }).check();
    await main.getByRole("checkbox", { name: `Select ${second}` }).check();
    await main.getByRole("button", { name: "Bulk actions" }).click();
    await page.getByRole("menuitem", { name: "Move to folder" }).click();
    const picker = page.getByRole("dialog", { name: "Move to folder" });
    await expect(picker.getByText("Choose a folder for 2 feeds")).toBeVisible();
    await picker.getByPlaceholder("Search folders...").fill("read");
    await picker.getByRole("button", { name: "Reading" }).click();
    await expect(toast("Feeds moved")).toBeVisible();
    const rowOf = (title: string) => main.getByRole("row").filter({ has: page.getByRole("link", { name: title, exact: true }) });
    await expect(rowOf(first)).toContainText("Reading");
    await expect(rowOf(second)).toContainText("Reading");
    await expect
      .poll(async () => (await subscriptions(page)).filter((s) => s.folder_id !== null).map((s) => s.title).sort())
      .toEqual([first, second].sort());
    await sidebar.getByRole("button", { name: "Expand Reading" }).click();
    const inSidebar = (title: string) => sidebar.getByRole("link", { name: new RegExp(`^${title}( \\d+ unread)?$`) });
    await expect(inSidebar(first)).toBeVisible();
    await expect(inSidebar(second)).toBeVisible();
  });

  await test.step("bulk unsubscribe: gone from the table, the service and the sidebar", async () => {
    await main.getByRole("checkbox", { name: `Select ${third}` }).check();
    await main.getByRole("button", { name: "Bulk actions" }).click();
    await page.getByRole("menuitem", { name: "Unsubscribe" }).click();
    const question = page.getByRole("alertdialog", { name: "Unsubscribe from feed?" });
    await question.getByRole("button", { name: "Unsubscribe" }).click();
    await expect(toast("Unsubscribed from 1 feed")).toBeVisible();
    await expect(main.getByRole("link", { name: third, exact: true })).toHaveCount(0);
    await expect(main.getByText("Showing 1-3 of 3")).toBeVisible();
    await expect.poll(async () => (await subscriptions(page)).map((s) => s.title)).not.toContain(third);
    await expect(sidebar.getByRole("link", { name: new RegExp(`^${third}( \\d+ unread)?$`) })).toHaveCount(0);
  });

  await test.step("a new newsletter gets its own address", async () => {
    await tabs.getByRole("link", { name: "Newsletters" }).click();
    await expect(page).toHaveURL(`${origin}/organization/newsletters`);
    await expect(main.getByText("Add your first newsletter")).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);
    await main.getByRole("button", { name: "New newsletter" }).first().click();
    const dialog = page.getByRole("dialog", { name: "New newsletter" });
    await expect(dialog.getByText("A unique email address will be generated for you")).toBeVisible();
    await dialog.getByRole("button", { name: "Create newsletter" }).click();
    await expect(dialog.getByText("Please enter a title")).toBeVisible();
    await dialog.getByLabel("Title").fill("  Weekly Loop  ");
    await dialog.getByLabel("Folder").selectOption({ label: "Reading" });
    await dialog.getByRole("button", { name: "Create newsletter" }).click();
    await expect(toast("Newsletter created")).toBeVisible();
    const address = (await dialog.getByLabel("Newsletter address").textContent()) ?? "";
    expect(address).toMatch(/^weekly-loop-[0-9a-f]+@/);
    const created = (await subscriptions(page)).find((s) => s.title === "Weekly Loop");
    expect(created).toMatchObject({ newsletter_address: address });
    await dialog.getByRole("button", { name: "Done" }).click();
    await expect(main.getByRole("link", { name: "Weekly Loop", exact: true })).toBeVisible();
  });

  await test.step("folders: create, rename and delete, the feeds becoming uncategorized", async () => {
    await tabs.getByRole("link", { name: "Folders" }).click();
    await expect(main.getByRole("cell", { name: "Reading", exact: true })).toBeVisible();
    await main.getByRole("button", { name: "Create folder" }).click();
    const create = page.getByRole("dialog", { name: "Create folder" });
    await create.getByLabel("Name").fill("Later");
    await create.getByRole("button", { name: "Create folder" }).click();
    await expect(toast("Folder created")).toBeVisible();
    await expect(main.getByText("Later", { exact: true })).toBeVisible();

    await main.getByRole("button", { name: "Actions for Reading" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const rename = page.getByRole("dialog", { name: "Rename folder" });
    await rename.getByLabel("Name").fill("  Deep reads ");
    await rename.getByRole("button", { name: "Rename" }).click();
    await expect(toast("Folder renamed")).toBeVisible();
    await expect(main.getByText("Deep reads", { exact: true })).toBeVisible();
    await expect(sidebar.getByRole("button", { name: "Collapse Deep reads" })).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);

    await main.getByRole("button", { name: "Actions for Deep reads" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    const question = page.getByRole("alertdialog", { name: "Delete folder?" });
    await expect(question.getByText("Feeds in this folder will become uncategorized.")).toBeVisible();
    await question.getByRole("button", { name: "Delete" }).click();
    await expect(toast("Folder deleted")).toBeVisible();
    await expect(main.getByText("Deep reads", { exact: true })).toHaveCount(0);
    await expect.poll(async () => (await subscriptions(page)).every((s) => s.folder_id === null)).toBe(true);
    await sidebar.getByRole("button", { name: "Expand Uncategorized" }).click();
    await expect(sidebar.getByRole("link", { name: new RegExp(`^${first}( \\d+ unread)?$`) })).toBeVisible();
  });

  await test.step("tags: create, rename, delete", async () => {
    await tabs.getByRole("link", { name: "Tags" }).click();
    await expect(main.getByText("Create your first tag")).toBeVisible();
    await main.getByRole("button", { name: "Create tag" }).first().click();
    const create = page.getByRole("dialog", { name: "Create tag" });
    await create.getByLabel("Tag name").fill("climate");
    await create.getByRole("button", { name: "Create tag" }).click();
    await expect(toast("Tag created")).toBeVisible();
    await expect(main.getByRole("cell", { name: "climate", exact: true })).toBeVisible();

    await main.getByRole("button", { name: "Actions for climate" }).click();
    await page.getByRole("menuitem", { name: "Rename tag" }).click();
    const rename = page.getByRole("dialog", { name: "Rename tag" });
    await rename.getByLabel("Tag name").fill("weather");
    await rename.getByRole("button", { name: "Rename tag" }).click();
    await expect(toast("Tag updated")).toBeVisible();
    await expect(main.getByRole("cell", { name: "weather", exact: true })).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);

    await main.getByRole("button", { name: "Actions for weather" }).click();
    await page.getByRole("menuitem", { name: "Delete tag" }).click();
    await page.getByRole("alertdialog", { name: "Delete tag" }).getByRole("button", { name: "Delete" }).click();
    await expect(toast("Tag deleted")).toBeVisible();
    await expect(main.getByText("Create your first tag")).toBeVisible();
    expect(await service<{ data: unknown[] }>(page, "GET", "/v1/tags?limit=20&offset=0")).toMatchObject({ data: [] });
  });

  await test.step("the tab is remembered for /organization", async () => {
    await page.goto(`${origin}/organization`);
    await expect(page).toHaveURL(`${origin}/organization/tags`);
  });

  expect(pageErrors).toEqual([]);
});
