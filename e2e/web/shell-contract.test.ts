import { test, expect, latestCode, createVerifiedAccount } from "./fixtures";
import { installRecordingShell } from "./harness/recording-shell";

// The page inside the desktop shell, with the bridge recorded: the token is
// kept by the shell and survives a reload, every API call goes through
// api_request without an authorization header of the page's own, a rejected
// call turns the page offline until the health monitor's event, and the badge
// and theme commands receive exactly their argument objects.

test("the page's side of the shell commands", async ({ page, context, origin, stack }) => {
  const shell = await installRecordingShell(context, stack.service.origin);
  const email = `shell-${Date.now()}@example.test`;

  await test.step("the splash is on in the shell and goes once a screen is ready", async () => {
    await page.goto(`${origin}/sign-up`);
    await expect(page.locator("html")).toHaveClass(/\bsplash-enabled\b/);
    await expect(page.locator("html")).toHaveClass(/\bapp-ready\b/);
    expect(shell.named("get_session_token")).toEqual([{}]);
  });

  await test.step("signing up hands the issued token to the shell", async () => {
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill("correct horse battery");
    await page.getByRole("button", { name: "Sign Up" }).click();
    await expect(page.getByRole("heading", { name: "Almost there! Verify your email" })).toBeVisible();
    await page.getByLabel("Code").fill(await latestCode(stack.service.origin, email));
    await page.getByRole("button", { name: "Verify Email" }).click();
    await expect(page).toHaveTitle("Welcome | Tarvine");
    const handed = shell.named("set_session_token");
    expect(handed.length).toBeGreaterThan(0);
    expect(handed.at(-1)).toEqual({ token: expect.stringMatching(/.{16,}/) });
    expect(shell.token).toBe(handed.at(-1)!.token);
  });

  await test.step("after a reload the token comes from the shell and API calls carry it through api_request", async () => {
    const before = shell.calls.length;
    await page.reload();
    await expect(page).toHaveTitle("Welcome | Tarvine");
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
    const after = shell.calls.slice(before);
    expect(after.filter((c) => c.cmd === "get_session_token")).toHaveLength(1);
    const requests = after.filter((c) => c.cmd === "api_request").map((c) => c.args.req as Record<string, unknown>);
    expect(requests).toContainEqual({ path: "/v1/subscriptions/check", method: "GET", headers: expect.any(Object) });
    for (const req of requests) {
      expect(Object.keys(req.headers as object).map((h) => h.toLowerCase())).not.toContain("authorization");
      // The reading API, and the session itself: the shell keeps that answer (without its token)
      // so that a start without the service still knows who is signed in.
      expect(req.path).toMatch(/^\/v1\/|^\/api\/auth\/get-session(\?|$)/);
    }
    expect(shell.named("set_badge")).toContainEqual({ count: 0 });
    expect(shell.named("update_window_color")).toContainEqual({ theme: "light" });
    expect(shell.named("start_notifications")).not.toHaveLength(0);
  });

  await test.step("a rejected api_request turns the page offline until network-status online", async () => {
    await page.goto(`${origin}/settings/preferences`);
    const save = page.getByRole("button", { name: "Save Preferences" });
    await page.getByRole("radiogroup", { name: "Theme" }).getByRole("radio", { name: "Dark" }).click();

    shell.rejectApi = true;
    await save.click();
    await expect(page.getByText("You're offline")).toBeVisible();
    expect(shell.named("start_health_monitor")).toEqual([{}]);

    // Offline, reads still go to the shell (it answers them from what it kept); a change does not.
    const changes = () => shell.named("api_request").filter((c) => (c.req as { method: string }).method !== "GET");
    const sent = changes().length;
    shell.rejectApi = false;
    await save.click();
    await expect(page.getByText("You are offline")).toBeVisible();
    expect(changes()).toHaveLength(sent);

    await shell.emit(page, "network-status", { online: false });
    await expect(page.getByText("You're offline")).toBeVisible();
    await shell.emit(page, "network-status", { online: true });
    await expect(page.getByText("Back online")).toBeVisible();

    await save.click();
    await expect(page.getByText("Preferences saved successfully")).toBeVisible();
    expect(shell.named("set_theme_preference")).toEqual([{ theme: "dark" }]);
    expect(shell.named("update_window_color").at(-1)).toEqual({ theme: "dark" });
    expect(shell.named("start_health_monitor")).toEqual([{}]);
  });

  await test.step("links, menu actions and external addresses", async () => {
    // A link to the service's web origin opens in place.
    await shell.emit(page, "deep-link://new-url", ["http://127.0.0.1:39880/saved/unread"]);
    await expect(page).toHaveURL(`${origin}/saved/unread`);
    await expect(page.getByRole("heading", { name: "Add your first feed" })).toBeVisible();

    await shell.emit(page, "menu-action", "settings");
    await expect(page).toHaveURL(`${origin}/settings/account`);
    // "organization" opens the remembered tab.
    await page.goto(`${origin}/organization/tags`);
    await expect(page).toHaveTitle("Tags | Tarvine");
    await page.goto(`${origin}/contact`);
    await expect(page.getByRole("heading", { name: "Contact" })).toBeVisible();
    await shell.emit(page, "menu-action", "organization");
    await expect(page).toHaveURL(`${origin}/organization/tags`);

    // Mail and web addresses go to the system's programs, not the web view.
    await page.goto(`${origin}/contact`);
    await expect(page.getByRole("heading", { name: "Contact" })).toBeVisible();
    await page.getByRole("link", { name: "Get in touch" }).click();
    expect(shell.named("shell.open_url").at(-1)).toEqual({ url: expect.stringMatching(/^mailto:/) });
    await expect(page).toHaveURL(`${origin}/contact`);
  });

  await test.step("signing out clears the shell's theme and token", async () => {
    await page.getByRole("button", { name: "User menu" }).first().click();
    await page.getByRole("menuitem", { name: "Sign Out" }).click();
    await expect(page).toHaveURL(`${origin}/sign-in`);
    expect(shell.named("clear_theme_preference")).toEqual([{}]);
    expect(shell.named("set_session_token").at(-1)).toEqual({ token: null });
    expect(shell.token).toBeNull();
    expect(shell.named("stop_notifications")).not.toHaveLength(0);
    // The desktop-notification introduction happened once and is remembered across the sign-out.
    const push = JSON.parse((await page.evaluate(() => localStorage.getItem("tarvine:push"))) ?? "null");
    expect(push).toEqual({ state: expect.objectContaining({ desktopIntroduced: true }), version: 0 });
  });

  await test.step("a sign-in link with an error ends at sign-in with its text", async () => {
    await shell.emit(page, "deep-link://new-url", ["tarvine://auth/callback?error=state_mismatch"]);
    await expect(page.getByText("Your sign-in session expired. Please try again.")).toBeVisible();
    await expect(page).toHaveURL(`${origin}/sign-in`);
  });

  await test.step("a sign-in link with a token stores it and opens the start page signed in", async () => {
    const email2 = `linked-${Date.now()}@example.test`;
    await createVerifiedAccount(stack.service.origin, email2, "correct horse battery");
    const signIn = await fetch(`${stack.service.origin}/api/auth/sign-in/email`, {
      method: "POST",
      headers: { "content-type": "application/json", origin: stack.service.origin },
      body: JSON.stringify({ email: email2, password: "correct horse battery" }),
    });
    const token = signIn.headers.get("set-auth-token");
    expect(token).toBeTruthy();
    const linkTarget = page.waitForURL(`${origin}/`);
    await shell.emit(page, "deep-link://new-url", [`tarvine://auth/callback?token=${encodeURIComponent(token!)}`]);
    await linkTarget;
    expect(shell.named("set_session_token").at(-1)).toEqual({ token });
    await expect(page).toHaveTitle("Welcome | Tarvine");
    await page.getByRole("button", { name: "User menu" }).first().click();
    await expect(page.getByRole("menu")).toContainText("Tarvine v0.17.1");
  });
});
