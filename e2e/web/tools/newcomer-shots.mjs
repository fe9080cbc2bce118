// Screenshots of what a newcomer finds first, at three widths, light and
// dark, with axe: the welcome screen and its OPML preview, the settings tabs
// on both settings screens, the frame's Add, Discover and Search (full
// sidebar, compact rail, bottom bar and its menu sheet), the feeds table's
// "Add feed", and the reader's header with its reading time.
//
//   node tools/newcomer-shots.mjs [output directory]     (default ../test-results/newcomer-screens)

import { takeShots } from "./shots.mjs";

const opmlFile = (feeds) =>
  `<?xml version="1.0"?><opml version="2.0"><head/><body><outline text="Field Notes" xmlUrl="${feeds}/field-notes.xml"/></body></opml>`;

await takeShots(
  { dir: "newcomer-screens", stack: { demo: true }, axe: true },
  async ({ page, stack, width, scheme, shoot, signUp, signInDemo, api }) => {
    await signUp(`newcomer-shots-${scheme}-${width}@example.test`);
    const importButton = page.getByRole("button", { name: "Already have feeds? Import OPML" });
    await shoot("welcome", "/", () => importButton.waitFor());
    const chooser = page.waitForEvent("filechooser");
    await importButton.click();
    const buffer = Buffer.from(opmlFile(`http://127.0.0.1:${stack.service.port}/demo/feeds`));
    await (await chooser).setFiles({ name: "mine.opml", mimeType: "text/xml", buffer });
    await shoot("welcome-preview", null, () => page.getByRole("dialog").waitFor());

    await signInDemo();
    await shoot("settings-account", "/settings/account", () => page.getByText("Basics").waitFor());
    await shoot("settings-preferences", "/settings/preferences", () =>
      page.getByRole("radiogroup", { name: "Theme" }).waitFor(),
    );
    await shoot("frame-inbox", "/inbox", () => page.getByRole("navigation", { name: "Main" }).first().waitFor());
    if (width < 768) {
      await page.getByRole("button", { name: "Menu" }).click();
      await shoot("frame-menu-sheet", null, () => page.getByRole("dialog").waitFor());
      await page.keyboard.press("Escape");
    }
    await shoot("organization-feeds", "/organization/feeds", () => page.getByRole("link", { name: "Add feed" }).waitFor());
    const items = await api("GET", "/items?limit=5&item_type=article");
    const article = items?.data?.find((item) => item.title && !item.platform_metadata);
    if (article) {
      await shoot("reader", `/articles/${article.id}`, () => page.getByText(/\d+ min read/).waitFor());
    }
  },
);
