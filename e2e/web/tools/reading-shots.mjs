// The reading screens over the demo library — the sidebar, each list layout
// (list, magazine, grid, social) and the reader (article, newsletter issue,
// video, social post) — at three widths, light and dark: a screenshot of each
// and axe's serious and critical findings.
//
//   node tools/reading-shots.mjs [output directory]     (default ../test-results/reading)

import { takeShots } from "./shots.mjs";

await takeShots({ dir: "reading", stack: { demo: true }, axe: true }, async ({ page, width, shoot, signInDemo, api }) => {
  await signInDemo();
  const { data: items } = await api("GET", "/items?limit=100&item_type=article");
  const find = (test) => items.find(test);

  for (const layout of ["list", "magazine", "grid"]) {
    await api("PATCH", "/user/preferences", { article_layout: layout, app_layout: "focus" });
    await shoot(`inbox-${layout}`, "/inbox");
  }
  await api("PATCH", "/user/preferences", { article_layout: "magazine", app_layout: "split" });
  await shoot("inbox-social", "/inbox/social");
  await shoot("inbox-split", "/inbox", async () => {
    await page.getByRole("region", { name: "Articles" }).locator('a[href^="/articles/"]').first().click();
    await page.waitForTimeout(600);
  });
  const reader = [
    ["article", find((i) => i.title === "One inbox for everything you follow")],
    ["newsletter", find((i) => i.feeds?.[0]?.source_type === "newsletter" && i.title?.startsWith("Issue #3"))],
    ["video", find((i) => i.title === "A two-minute tour of the reader")],
    ["post", find((i) => i.platform_metadata && /mastodon|bluesky|telegram/.test(JSON.stringify(i.platform_metadata)))],
  ];
  for (const [label, item] of reader) {
    if (!item) console.log(`  no ${label} in the demo library`);
    else await shoot(`reader-${label}`, `/articles/${item.id}`);
  }
  if (width >= 768) {
    // The sidebar with its folders open.
    await shoot("sidebar", "/inbox", async () => {
      if (width < 1280) await page.getByRole("button", { name: "Expand sidebar" }).click();
      const closed = page.getByRole("button", { name: /^Expand (?!sidebar$)/ });
      while ((await closed.count()) > 0) await closed.first().click();
    });
  }
});
