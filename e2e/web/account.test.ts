import { test, expect, latestCode } from "./fixtures";

// One account's life in a plain browser: sign up with an e-mailed code, edit
// and save preferences, sign out, and come back through the sign-in guard.

const PASSWORD = "correct horse battery";

test("sign up, verify, save preferences, sign out and return through the guard", async ({ page, origin, stack }) => {
  const email = `reader-${Date.now()}@example.test`;
  // The desktop program answers segment prefetches with the start page's
  // payload, which makes the router ask again and again; the pages must not
  // send them at all.
  const segmentRequests: string[] = [];
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  page.on("request", (request) => {
    if (/\/__next\.[^/]*\.txt/.test(new URL(request.url()).pathname)) segmentRequests.push(request.url());
  });

  await test.step("sign up and verify the address with the mailed code", async () => {
    await page.goto(`${origin}/sign-up`);
    await expect(page).toHaveTitle("Sign Up | Tarvine");
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByRole("button", { name: "Sign Up" }).click();
    await expect(page.getByRole("heading", { name: "Almost there! Verify your email" })).toBeVisible();
    await expect(page.getByText(`We sent a code to ${email}`)).toBeVisible();
    await expect(page.getByRole("button", { name: /^Resend in \d+s$/ })).toBeDisabled();

    await page.getByLabel("Code").fill(await latestCode(stack.service.origin, email));
    await page.getByRole("button", { name: "Verify Email" }).click();
    await expect(page).toHaveURL(`${origin}/`);
    // A fresh account has neither feeds nor podcasts.
    await expect(page).toHaveTitle("Welcome | Tarvine");
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
  });

  await test.step("edit preferences: an undone change is no change, a saved one applies", async () => {
    await page.goto(`${origin}/settings/preferences`);
    await expect(page).toHaveTitle("Preferences | Tarvine");
    const save = page.getByRole("button", { name: "Save Preferences" });
    const theme = page.getByRole("radiogroup", { name: "Theme" });
    await expect(theme.getByRole("radio", { name: "System" })).toHaveAttribute("aria-checked", "true");
    await expect(save).toBeDisabled();

    await theme.getByRole("radio", { name: "Dark" }).click();
    await expect(save).toBeEnabled();
    await theme.getByRole("radio", { name: "System" }).click();
    await expect(save).toBeDisabled();

    await theme.getByRole("radio", { name: "Dark" }).click();
    await page.getByRole("radiogroup", { name: "Font" }).getByRole("radio", { name: "Literata" }).click();
    await page.getByRole("switch", { name: "Summaries", exact: true }).click();
    await save.click();
    await expect(page.getByText("Preferences saved successfully")).toBeVisible();
    await expect(save).toBeDisabled();
    await expect(page.locator("html")).toHaveClass(/\bdark\b/);
    await expect(page.locator("html")).toHaveAttribute("data-reading-font", "literata");
    expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("dark");

    await page.reload();
    await expect(page.getByRole("radiogroup", { name: "Theme" }).getByRole("radio", { name: "Dark" })).toHaveAttribute("aria-checked", "true");
    await expect(page.getByRole("switch", { name: "Summaries", exact: true })).toHaveAttribute("aria-checked", "false");
    await expect(page.getByRole("button", { name: "Save Preferences" })).toBeDisabled();
  });

  await test.step("sign out from the user menu", async () => {
    await page.getByRole("button", { name: "User menu" }).first().click();
    await expect(page.getByText("Tarvine v0.17.1")).toBeVisible();
    await page.getByRole("menuitem", { name: "Sign Out" }).click();
    await expect(page).toHaveURL(`${origin}/sign-in`);
    await expect(page.getByText("Signed out successfully")).toBeVisible();
    expect(await page.evaluate(() => localStorage.getItem("theme"))).toBeNull();
  });

  await test.step("the guard sends a signed-out visit to sign-in and back", async () => {
    await page.goto(`${origin}/feeds/f-17/read?view=compact`);
    await expect(page).toHaveURL(`${origin}/sign-in?redirect_url=${encodeURIComponent("/feeds/f-17/read?view=compact")}`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByRole("button", { name: "Sign In", exact: true }).click();
    await expect(page).toHaveURL(`${origin}/feeds/f-17/read?view=compact`);
    // No feed yet: the reading routes explain how to get one.
    await expect(page.getByRole("heading", { name: "Add your first feed" })).toBeVisible();
    await expect(page.getByText("Subscribe to feeds to see articles here.")).toBeVisible();
  });

  await test.step("a foreign redirect_url ends at the start page", async () => {
    await page.getByRole("button", { name: "User menu" }).first().click();
    await page.getByRole("menuitem", { name: "Sign Out" }).click();
    await expect(page).toHaveURL(`${origin}/sign-in`);
    await page.goto(`${origin}/sign-in?redirect_url=${encodeURIComponent("//evil.example/steal")}`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password").fill("not the password");
    await page.getByRole("button", { name: "Sign In", exact: true }).click();
    await expect(page.getByText(/invalid/i)).toBeVisible();
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByRole("button", { name: "Sign In", exact: true }).click();
    await expect(page).toHaveURL(`${origin}/`);
  });

  await test.step("a session the service no longer knows ends at sign-in", async () => {
    // Once the start page's own requests are answered (a request still in flight
    // would be shared with the next screen), the cookie goes: the next API answer
    // is 401 and a fresh session query finds nobody.
    await expect(page.getByRole("button", { name: "User menu" }).first()).toBeVisible();
    await page.waitForLoadState("networkidle");
    await page.context().clearCookies();
    await page.getByRole("link", { name: "Inbox" }).first().click();
    await expect(page).toHaveURL(`${origin}/sign-in`);
  });

  expect(segmentRequests).toEqual([]);
  expect(pageErrors).toEqual([]);
});
