// The organization screens over the demo library — the feeds table with two
// rows selected and the bulk menu open, the podcasts, newsletters, folders
// and tags tabs, and the new-newsletter dialog — at three widths, light and
// dark: a screenshot of each and axe's serious and critical findings.
//
//   node tools/organization-shots.mjs [output directory]     (default ../test-results/organization)

import { takeShots } from "./shots.mjs";

await takeShots({ dir: "organization", stack: { demo: true }, axe: true }, async ({ page, shoot, signInDemo }) => {
  await signInDemo();
  await shoot("feeds-bulk", "/organization/feeds", async () => {
    const boxes = page.getByRole("main").getByRole("checkbox");
    await boxes.nth(1).check();
    await boxes.nth(2).check();
    await page.getByRole("button", { name: "Bulk actions" }).click();
  });
  await page.keyboard.press("Escape");
  for (const tab of ["podcasts", "newsletters", "folders", "tags"]) await shoot(tab, `/organization/${tab}`);
  await shoot("new-newsletter", "/organization/newsletters", async () => {
    await page.getByRole("button", { name: "New newsletter" }).first().click();
  });
});
