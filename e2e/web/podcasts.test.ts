import type { Page } from "@playwright/test";
import { test, expect, callService as service, createVerifiedAccount, seriousViolations } from "./fixtures";

// The podcast screens and the page-wide player in a plain browser against the
// reference service's spoken demo show (Ogg Opus and MP3 episodes): one
// account, one browser, one journey worked with the keyboard alone — a show,
// real playback, the show's speed, the Up Next queue, progress saved and
// picked up again after a reload.

const PASSWORD = "correct horse battery";

interface EpisodeRecord {
  id: string;
  title: string;
  duration_seconds: number | null;
  playback_position: number | null;
  audio_url: string | null;
}

/** The page's one media element, as the player drives it. */
function media(page: Page) {
  return page.evaluate(() => {
    const element = document.querySelector("audio, video") as HTMLMediaElement | null;
    return element
      ? {
          paused: element.paused,
          currentTime: element.currentTime,
          playbackRate: element.playbackRate,
          src: element.currentSrc,
        }
      : null;
  });
}

/** Moves the focus with Tab until `target` has it (a keyboard user's way there). */
async function tabTo(page: Page, target: ReturnType<Page["locator"]>, limit = 80) {
  for (let i = 0; i < limit; i += 1) {
    if (await target.evaluate((el) => el === document.activeElement)) return;
    await page.keyboard.press("Tab");
  }
  throw new Error("could not reach the control with Tab");
}

test("podcasts: a show, playback, speed, Up Next, saved progress, keyboard and accessibility", async ({
  page,
  origin,
  stack,
}) => {
  test.setTimeout(180_000);
  const email = `podcasts-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, PASSWORD);
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  let showId = "";
  let episodes: EpisodeRecord[] = [];

  await test.step("sign in and subscribe to the demo show", async () => {
    await page.goto(`${origin}/sign-in`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByLabel("Password").press("Enter");
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
    const url = `http://127.0.0.1:${stack.service.port}/demo/feeds/loopback-radio.xml`;
    const answer = await service<{ status: string }>(page, "POST", "/v1/discovery", { url });
    expect(answer.status).toMatch(/subscribed|existing/);
    const sidebar = await service<{ subscriptions: { id: string; title: string }[] }>(page, "GET", "/v1/sidebar");
    showId = sidebar.subscriptions.find((s) => s.title === "Loopback Radio")!.id;
    episodes = (
      await service<{ data: EpisodeRecord[] }>(page, "GET", `/v1/items?item_type=episode&subscription_ids=${showId}`)
    ).data;
    expect(episodes.length).toBeGreaterThanOrEqual(3);
  });

  // The longest episode leaves room to pause well before the end, where the service counts it as played.
  const chosen = () => [...episodes].sort((a, b) => (b.duration_seconds ?? 0) - (a.duration_seconds ?? 0))[0];
  const others = () => episodes.filter((e) => e.id !== chosen().id).slice(0, 2);

  await test.step("the overview lists the latest episodes and the show", async () => {
    await page.goto(`${origin}/podcasts`);
    await expect(page).toHaveTitle("Podcasts | Tarvine");
    await expect(page.getByRole("heading", { name: "Latest" })).toBeVisible();
    await expect(page.getByRole("list", { name: "Latest episodes" }).getByRole("listitem")).toHaveCount(
      episodes.length,
    );
    await expect(page.getByRole("heading", { name: "Up Next queue" })).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);
    const show = page.getByRole("link", { name: /Loopback Radio/ }).last();
    await tabTo(page, show);
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(new RegExp(`/podcasts/${showId}$`));
  });

  await test.step("the show: play an episode, which really plays", async () => {
    await expect(page.getByRole("heading", { level: 1, name: "Loopback Radio" })).toBeVisible();
    await expect(page.getByRole("list", { name: "Episodes" }).getByRole("listitem")).toHaveCount(episodes.length);
    expect(await seriousViolations(page)).toEqual([]);
    const row = page.getByRole("listitem").filter({ hasText: chosen().title });
    await tabTo(page, row.getByRole("button", { name: "Play episode" }));
    await page.keyboard.press("Enter");
    await expect(row.getByRole("button", { name: "Pause episode" })).toBeVisible();
    await expect.poll(async () => (await media(page))?.currentTime ?? 0).toBeGreaterThan(0.5);
    expect((await media(page))?.paused).toBe(false);
  });

  await test.step("the show's speed applies to the playing episode and is kept", async () => {
    const speed = page.getByLabel("Speed");
    await tabTo(page, speed);
    await speed.selectOption("0.5");
    await expect.poll(async () => (await media(page))?.playbackRate).toBe(0.5);
    await expect
      .poll(async () => (await service<{ playback_speed: number | null }>(page, "GET", `/v1/subscriptions/${showId}`)).playback_speed)
      .toBe(0.5);
    const row = page.getByRole("listitem").filter({ hasText: chosen().title });
    await tabTo(page, row.getByRole("button", { name: "Pause episode" }));
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await media(page))?.paused).toBe(true);
  });

  await test.step("Up Next: add two episodes from their menus, then reorder", async () => {
    for (const episode of others()) {
      const trigger = page.getByRole("button", { name: `Episode actions: ${episode.title}` });
      await tabTo(page, trigger);
      await page.keyboard.press("Enter");
      await page.getByRole("menuitem", { name: "Add to queue" }).focus();
      await page.keyboard.press("Enter");
      await expect(page.getByText("Added to queue").first()).toBeVisible();
    }
    const queued = async () =>
      (await service<{ data: { item_id: string }[] }>(page, "GET", "/v1/playback-queue")).data.map((e) => e.item_id);
    await expect.poll(queued).toEqual(others().map((e) => e.id));

    // Within the page, so the player keeps its entry: the sidebar, then the overview's link.
    await page.getByRole("link", { name: "Podcasts", exact: true }).first().focus();
    await page.keyboard.press("Enter");
    await page.getByRole("link", { name: "Now Playing" }).focus();
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(/\/now-playing$/);
    await expect(page.getByRole("heading", { level: 2, name: chosen().title })).toBeVisible();
    const upNext = page.getByRole("list", { name: "Up Next" });
    await expect(upNext.getByRole("listitem")).toHaveCount(2);
    const second = others()[1];
    await tabTo(page, upNext.getByRole("button", { name: `Move ${second.title} up` }));
    await page.keyboard.press("Enter");
    await expect.poll(queued).toEqual([second.id, others()[0].id]);
    await expect(upNext.getByRole("listitem").first()).toContainText(second.title);
    expect(await seriousViolations(page)).toEqual([]);
  });

  await test.step("progress is saved on pause and picked up after a reload", async () => {
    await page.locator("body").press("Space");
    await expect.poll(async () => (await media(page))?.paused, { timeout: 10_000 }).toBe(false);
    await expect.poll(async () => (await media(page))?.currentTime ?? 0, { timeout: 20_000 }).toBeGreaterThan(5.2);
    await page.locator("body").press("Space");
    await expect.poll(async () => (await media(page))?.paused).toBe(true);
    const position = async () =>
      (await service<EpisodeRecord>(page, "GET", `/v1/items/${chosen().id}?mark_read=false`)).playback_position ?? 0;
    await expect.poll(position).toBeGreaterThanOrEqual(5);
    const saved = await position();

    await page.reload();
    await expect(page.getByRole("heading", { level: 2, name: chosen().title })).toBeVisible();
    await expect.poll(async () => Math.floor((await media(page))?.currentTime ?? 0)).toBe(saved);
    expect((await media(page))?.paused).toBe(true);
    await expect(page.getByRole("button", { name: "Play", exact: true })).toBeVisible();
  });

  await test.step("a narrow window shows the mini player above the bottom bar, not the compact player", async () => {
    await page.setViewportSize({ width: 700, height: 860 });
    await page.goto(`${origin}/podcasts/${showId}`);
    const mini = page.getByRole("region", { name: "Mini player" });
    await expect(mini).toContainText(chosen().title);
    await expect(page.locator("[data-compact-player]")).toHaveCount(0);
    await mini.getByRole("link", { name: `Now playing: ${chosen().title}` }).focus();
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(/\/now-playing$/);
    await expect(mini).toHaveCount(0);
    await page.setViewportSize({ width: 1280, height: 860 });
  });

  await test.step("on a wide window the compact player follows to the inbox and pauses from the keyboard", async () => {
    await page.goto(`${origin}/podcasts/${showId}`);
    const bar = page.getByRole("region", { name: "Player", exact: true });
    await expect(bar).toContainText(chosen().title);
    await tabTo(page, bar.getByRole("button", { name: "Play", exact: true }));
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await media(page))?.paused, { timeout: 10_000 }).toBe(false);

    // Within the page, through the sidebar, as a reader moves on.
    await page.getByRole("link", { name: "Inbox", exact: true }).first().focus();
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(/\/inbox$/);
    await expect(bar).toContainText(chosen().title);
    expect((await media(page))?.paused).toBe(false);
    // The bar has a row of its own: the content ends where it begins.
    const [main, region] = await Promise.all([page.getByRole("main").boundingBox(), bar.boundingBox()]);
    expect(main!.y + main!.height).toBeLessThanOrEqual(region!.y + 1);
    expect(await seriousViolations(page, '[data-compact-player]')).toEqual([]);

    await tabTo(page, bar.getByRole("button", { name: "Pause", exact: true }));
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await media(page))?.paused).toBe(true);
    await expect(bar.getByRole("status")).toHaveText(`Paused: ${chosen().title}`);
    await expect(bar.getByRole("button", { name: "Play", exact: true })).toBeFocused();

    await bar.getByRole("link", { name: "Expand player" }).focus();
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(/\/now-playing$/);
    // The full player's page has its own controls and no bar.
    await expect(page.locator("[data-compact-player]")).toHaveCount(0);
  });

  await test.step("mark all as played after confirming; the filter is kept", async () => {
    await page.goto(`${origin}/podcasts/${showId}`);
    await page.getByRole("button", { name: "Show actions" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("menuitem", { name: "Mark all as played" }).focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("alertdialog", { name: "Mark all as played?" });
    await expect(dialog).toBeVisible();
    await dialog.getByRole("button", { name: "Mark all as played" }).focus();
    await page.keyboard.press("Enter");
    await expect(page.getByText("All episodes marked as played").first()).toBeVisible();
    await page.getByRole("radio", { name: "Unplayed" }).focus();
    await page.keyboard.press("Enter");
    await expect(page.getByText("No unplayed episodes.")).toBeVisible();
    expect(await page.evaluate(() => localStorage.getItem("tarvine:episode-filter"))).toBe(
      JSON.stringify({ state: { filter: "unplayed" }, version: 0 }),
    );
    await page.reload();
    await expect(page.getByRole("radio", { name: "Unplayed" })).toHaveAttribute("aria-checked", "true");
  });

  await test.step("a video episode plays inside Now Playing and goes full screen", async () => {
    const url = `http://127.0.0.1:${stack.service.port}/demo/feeds/tarvine-screencasts.xml`;
    expect((await service<{ status: string }>(page, "POST", "/v1/discovery", { url })).status).toMatch(
      /subscribed|existing/,
    );
    await page.goto(`${origin}/podcasts`);
    const row = page.getByRole("listitem").filter({ hasText: "Clip 1" }).first();
    await row.getByRole("button", { name: "Play episode" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await media(page))?.currentTime ?? 0).toBeGreaterThan(0.3);
    await page.getByRole("link", { name: "Now Playing" }).focus();
    await page.keyboard.press("Enter");
    // The same element, moved into the page: it keeps playing.
    const video = page.locator("main video");
    await expect(video).toBeVisible();
    expect(await video.evaluate((v) => (v as HTMLVideoElement).paused)).toBe(false);
    await page.getByRole("button", { name: "Enter fullscreen" }).focus();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("button", { name: "Exit fullscreen" })).toBeVisible();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("button", { name: "Enter fullscreen" })).toBeVisible();
  });

  expect(pageErrors).toEqual([]);
});
