import { test, expect, callService as service, createVerifiedAccount, seriousViolations } from "./fixtures";
import { installRecordingShell, type RecordingShell } from "./harness/recording-shell";

// Discover against the reference service's offline catalogue: subscribing by
// address inside the recording shell with the service's real alert stream
// relayed into the page's queue, a catalogue subscription from a topic in the
// browser, and the welcome screen of a fresh account with the /subscribe
// hand-off.

const PASSWORD = "correct horse battery";

async function signInForToken(serviceOrigin: string, email: string): Promise<string> {
  await createVerifiedAccount(serviceOrigin, email, PASSWORD);
  const answer = await fetch(`${serviceOrigin}/api/auth/sign-in/email`, {
    method: "POST",
    headers: { "content-type": "application/json", origin: serviceOrigin },
    body: JSON.stringify({ email, password: PASSWORD }),
  });
  const token = answer.headers.get("set-auth-token");
  if (!answer.ok || !token) throw new Error(`sign-in: ${answer.status}`);
  return token;
}

/**
 * Reads the service's alert stream with the user's token and puts every event
 * into the shell's queue, as the program's alert stream task does.
 */
async function relayAlerts(serviceOrigin: string, token: string, shell: RecordingShell) {
  const stop = new AbortController();
  const answer = await fetch(`${serviceOrigin}/notifications`, {
    headers: { authorization: `Bearer ${token}`, accept: "text/event-stream" },
    signal: stop.signal,
  });
  if (!answer.ok || !answer.body) throw new Error(`alert stream: ${answer.status}`);
  const reader = answer.body.pipeThrough(new TextDecoderStream()).getReader();
  let opened!: () => void;
  const ready = new Promise<void>((resolve) => (opened = resolve));
  void (async () => {
    let buffer = "";
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        buffer += value;
        opened();
        let end: number;
        while ((end = buffer.indexOf("\n\n")) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const name = /^event: ?(.*)$/m.exec(block)?.[1];
          const data = /^data: ?(.*)$/m.exec(block)?.[1];
          if (name) shell.alerts.push({ name, payload: data ? JSON.parse(data) : {} });
        }
      }
    } catch {
      // Aborted at the end of the test.
    }
  })();
  await ready;
  return () => stop.abort();
}

test("subscribe by address inside the shell: the flow, the alert and the new feed's items", async ({ page, context, origin, stack }) => {
  const serviceOrigin = stack.service.origin;
  const token = await signInForToken(serviceOrigin, `discover-shell-${Date.now()}@example.test`);
  // One feed first, so the start page is not the welcome screen.
  await fetch(`${serviceOrigin}/v1/discovery`, {
    method: "POST",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify({ url: `${serviceOrigin}/demo/catalog/feeds/pantry-notes.xml` }),
  });
  const shell = await installRecordingShell(context, serviceOrigin);
  shell.token = token;
  const stopAlerts = await relayAlerts(serviceOrigin, token, shell);
  try {
    await page.goto(`${origin}/discover`);
    const field = page.getByRole("searchbox", { name: "Search or paste a feed URL" });
    await expect(field).toBeVisible();

    const feed = `${serviceOrigin}/demo/catalog/feeds/byte-orchard.xml`;
    await page.locator("body").press("/");
    await expect(field).toBeFocused();
    await page.keyboard.type(feed);
    const panel = page.getByTestId("subscribe-panel");
    await expect(panel.getByRole("status")).toHaveText(`Subscribing to ${feed.slice(0, 40)}...`);
    await expect(page.getByText("Subscribed to Byte Orchard")).toBeVisible();
    // The typed address was asked for once, however the field was finished.
    const discoveries = shell.named("api_request").filter((a) => (a.req as { path: string }).path === "/v1/discovery");
    expect(discoveries).toHaveLength(1);

    const tree = page.getByRole("region", { name: "Feeds" });
    await tree.getByRole("button", { name: "Expand Uncategorized" }).click();
    const row = tree.getByRole("link", { name: "Byte Orchard 3 unread" });
    await expect(row).toBeVisible();
    await row.click();
    await expect(page.getByText("The quiet return of plain text").first()).toBeVisible();

    await page.goto(`${origin}/discover`);
    await field.fill(`${serviceOrigin}/demo/catalog/sites/nowhere`);
    await expect(panel.getByRole("status")).toContainText("Client error '404'");
  } finally {
    stopAlerts();
  }
});

test("a catalogue subscription from a topic, search and accessibility", async ({ page, origin, stack }) => {
  const email = `discover-topic-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, PASSWORD);
  await page.goto(`${origin}/sign-in`);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password").fill(PASSWORD);
  await page.getByLabel("Password").press("Enter");
  await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();

  await page.goto(`${origin}/discover`);
  await expect(page.getByRole("heading", { name: "Outlets" })).toBeVisible();
  await expect(page.getByRole("heading", { name: "Comedy" })).toBeVisible();
  expect(await seriousViolations(page)).toEqual([]);

  await page.getByRole("group", { name: "Topics" }).getByRole("button", { name: "Comedy" }).click();
  await expect(page.getByRole("button", { name: "Exit search" })).toBeVisible();
  const results = page.getByRole("main");
  await expect(results.getByRole("button", { name: /^The Giggle Gazette/ })).toBeVisible();
  await expect(results.getByRole("button", { name: /^Laugh Track Lane/ })).toBeVisible();
  await expect(results.getByRole("button", { name: /^Byte Orchard/ })).toHaveCount(0);

  await results.getByRole("button", { name: /^Laugh Track Lane/ }).click();
  const detail = page.getByRole("dialog", { name: "Laugh Track Lane" });
  await expect(detail).toContainText("Sketches and silly interviews");
  expect(await seriousViolations(page)).toEqual([]);
  await detail.getByRole("button", { name: "Subscribe" }).click();
  await expect(page.getByText("Successfully subscribed")).toBeVisible();
  await expect(detail).toBeHidden();
  const sidebar = await service<{ subscriptions: { title: string; source_type: string }[] }>(page, "GET", "/v1/sidebar");
  expect(sidebar.subscriptions).toContainEqual(expect.objectContaining({ title: "Laugh Track Lane", source_type: "podcast" }));

  const field = page.getByRole("searchbox", { name: "Search or paste a feed URL" });
  await field.fill("zzzz nothing");
  await expect(page.getByText("No results found")).toBeVisible();
  await expect(page.getByText("Try different keywords, or paste a feed URL")).toBeVisible();
  // The topic still applies to the words.
  await field.fill("silly");
  await expect(results.getByRole("button", { name: /^Laugh Track Lane/ })).toBeVisible();
  await expect(results.getByRole("button", { name: /^The Giggle Gazette/ })).toHaveCount(0);
  expect(await seriousViolations(page)).toEqual([]);
  await page.getByRole("button", { name: "Exit search" }).click();
  await expect(field).toHaveValue("");
  await expect(page.getByRole("heading", { name: "Podcasts" })).toBeVisible();

  // An outlet's detail from the address, which then leaves the address bar.
  await page.goto(`${origin}/discover?outlet=schaltkreis&folderId=`);
  await expect(page.getByRole("dialog", { name: "Schaltkreis" })).toContainText("German");
  await expect.poll(() => new URL(page.url()).search).toBe("?folderId=");
});

test("the welcome screen of a fresh account, subscribe from URL and the hand-off link", async ({ page, origin, stack }) => {
  const serviceOrigin = stack.service.origin;
  const email = `discover-welcome-${Date.now()}@example.test`;
  await createVerifiedAccount(serviceOrigin, email, PASSWORD);
  await page.goto(`${origin}/sign-in`);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password").fill(PASSWORD);
  await page.getByLabel("Password").press("Enter");

  await expect(page.getByRole("heading", { name: "Welcome to Tarvine" })).toBeVisible();
  await expect(page).toHaveTitle("Welcome | Tarvine");
  await expect(page.getByText("Find outlets and podcasts to follow")).toBeVisible();
  await expect(page.getByRole("heading", { name: "Popular Outlets" })).toBeVisible();
  await expect(page.getByRole("heading", { name: "Popular Podcasts" })).toBeVisible();
  expect(await seriousViolations(page)).toEqual([]);

  const search = page.getByRole("searchbox", { name: "Search or paste a URL to get started" });
  await search.fill("zzzz");
  await expect(page.getByText("Try different keywords", { exact: true })).toBeVisible();
  await search.fill("");

  // The hand-off: a bare address gets https:// in front, and only utm_source stays in the address bar.
  await page.goto(`${origin}/subscribe?url=${encodeURIComponent("127.0.0.1:1/feed.xml")}&utm_source=mail`);
  await expect(page).toHaveURL(`${origin}/discover?utm_source=mail`);
  await expect(page.getByTestId("subscribe-panel")).toContainText("https://127.0.0.1:1/feed.xml");

  await page.goto(`${origin}/`);
  await page.getByRole("button", { name: "Subscribe from URL" }).click();
  const dialog = page.getByRole("dialog", { name: "Subscribe from URL" });
  expect(await seriousViolations(page)).toEqual([]);
  const site = `${serviceOrigin}/demo/catalog/sites/slow-rails/`;
  await dialog.getByLabel("Address").fill(site);
  await dialog.getByLabel("Address").press("Enter");
  // With a feed the start page is At a Glance: the welcome screen gives way, and its dialog with
  // it, as soon as the lists are refetched, so the short "Subscribing to" status may come and go
  // between two checks (the journey inside the shell above checks that text).
  await expect(page.getByRole("heading", { name: "At a Glance" })).toBeVisible({ timeout: 45_000 });
  await expect(dialog).toHaveCount(0);
});
