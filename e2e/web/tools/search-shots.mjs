// The search screens over the demo library — /search (All and a tab), the
// article search with its save control, the saved-search table and dialogs,
// and the command palette — at three widths, light and dark.
//
//   node tools/search-shots.mjs [word] [output directory]     (default "reader", ../test-results/search)

import { takeShots } from "./shots.mjs";

const WORD = process.argv[2] ?? "reader";

await takeShots(
  { dir: "search", argIndex: 3, stack: { demo: true }, settle: 500, axe: true },
  async ({ page, shoot, signInDemo, api }) => {
    await signInDemo();
    for (const name of ["Morning reading", "Saved podcasts", "Unread from the lab"]) {
      await api("POST", "/saved-searches", { name, query_data: { query: name.split(" ")[0].toLowerCase() } });
    }
    await shoot("search-empty", "/search");
    await shoot("search-all", `/search?q=${encodeURIComponent(WORD)}`);
    await shoot("search-feeds", "/search?q=a&tab=feeds");
    await shoot("inbox-search", "/inbox", async () => {
      await page.getByRole("button", { name: "Article actions" }).click();
      await page.getByRole("menuitem", { name: "Filter articles" }).click();
      await page.getByPlaceholder("Search articles...").fill(WORD);
      await page.getByRole("button", { name: "Apply" }).click();
      await page.waitForURL(/inbox\/search/);
    });
    await shoot("save-dialog", null, () => page.getByRole("button", { name: "Save", exact: true }).click());
    await shoot("saved-searches", "/automation/searches");
    await shoot("rename-dialog", null, async () => {
      await page.getByRole("button", { name: /^Actions for / }).first().click();
      await page.getByRole("menuitem", { name: "Rename" }).click();
    });
    await shoot("palette", "/search", async () => {
      await page.keyboard.press("Control+k");
      await page.keyboard.type(WORD);
    });
  },
);
