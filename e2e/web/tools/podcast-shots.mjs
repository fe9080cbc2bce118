// Screenshots of the podcast screens and the player at three widths, light
// and dark, with the demo account's show, and the frame's player bar over
// the inbox.
//
//   node tools/podcast-shots.mjs [output directory]     (default ../test-results/podcast-screens)

import { takeShots } from "./shots.mjs";

await takeShots({ dir: "podcast-screens", stack: { demo: true }, axe: true }, async ({ page, origin, width, shoot, signInDemo }) => {
  await signInDemo();
  await page.goto(`${origin}/inbox`);
  await waitForShows(page);
  // Every pass starts from an empty queue (the account is shared between passes).
  await page.evaluate(() => fetch("/v1/playback-queue", { method: "DELETE", credentials: "include" }));
  await shoot("now-playing-empty", "/now-playing");
  await shoot("podcasts", "/podcasts");
  await page.getByRole("link", { name: /Loopback Radio/ }).last().click();
  await page.getByRole("button", { name: "Play episode" }).first().click();
  await page.waitForTimeout(800);
  await page.getByRole("button", { name: /Episode actions/ }).nth(1).click();
  await page.getByRole("menuitem", { name: "Add to queue" }).click();
  await page.getByRole("button", { name: "Pause episode" }).first().click();
  await shoot("show");
  await shoot("episode-menu", null, () => page.getByRole("button", { name: /Episode actions/ }).nth(2).click());
  await page.keyboard.press("Escape");
  if (width >= 768) {
    await page.getByRole("link", { name: "Podcasts", exact: true }).first().click();
    await shoot("podcasts-playing");
  }
  // Reading on with the episode loaded: the frame's player bar, or the mini
  // player above the bottom bar on narrow windows; either leads to the full player.
  await page.getByRole("link", { name: "Inbox", exact: true }).first().click();
  await page.getByRole("region", { name: width < 768 ? "Mini player" : "Player", exact: true }).waitFor();
  await shoot("inbox-player");
  if (width < 768) await page.getByRole("link", { name: /^Now playing:/ }).click();
  else await page.getByRole("link", { name: "Expand player" }).click();
  if (width < 1024) await page.getByRole("button", { name: "Open Up Next" }).click();
  await shoot("now-playing");
  await shoot("saved", "/podcasts/saved");
  // The video show: its clip plays inside the now-playing page.
  await page.goto(`${origin}/podcasts`);
  await page.getByRole("link", { name: /Tarvine Screencasts/ }).last().click();
  await page.getByRole("button", { name: "Play episode" }).first().click();
  await page.waitForTimeout(800);
  if (width < 768) await page.getByRole("link", { name: /^Now playing:/ }).click();
  else {
    await page.getByRole("link", { name: "Podcasts", exact: true }).first().click();
    await page.getByRole("link", { name: "Now Playing" }).click();
  }
  await page.waitForTimeout(1500);
  await shoot("now-playing-video");
});

/** The demo shows are subscribed once their media are made, a little after the service starts. */
async function waitForShows(page) {
  for (let i = 0; i < 120; i += 1) {
    const shows = await page.evaluate(async () => {
      const sidebar = await (await fetch("/v1/sidebar", { credentials: "include" })).json();
      return sidebar.subscriptions.filter((s) => s.source_type === "podcast").length;
    });
    if (shows >= 2) return;
    await page.waitForTimeout(1000);
  }
}
