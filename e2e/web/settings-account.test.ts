import { readFile } from "node:fs/promises";
import type { Page } from "@playwright/test";
import { test, expect, createVerifiedAccount, seriousViolations, totp } from "./fixtures";

// The account screen in a plain browser against the reference service: one
// account through its security life — another session seen and revoked,
// the password changed, two-factor sign-in set up with a code computed here
// and then needed at sign-in, and finally the account closed after the
// identity check.

const FIRST_PASSWORD = "correct horse battery";
const NEW_PASSWORD = "staple battery horse";

async function signIn(page: Page, origin: string, email: string, password: string) {
  await page.goto(`${origin}/sign-in?redirect_url=${encodeURIComponent("/settings/account")}`);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password").fill(password);
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
}

/** Answers the identity check with the password. */
async function confirmIdentity(page: Page, password: string) {
  const dialog = page.getByRole("dialog", { name: "Confirm Your Identity" });
  await dialog.getByLabel("Password").fill(password);
  await dialog.getByRole("button", { name: "Confirm" }).click();
  await expect(dialog).toBeHidden();
}

test("sessions, password, two-factor sign-in and closing the account", async ({ page, browser, origin, stack }) => {
  const email = `secure-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, FIRST_PASSWORD);
  await signIn(page, origin, email, FIRST_PASSWORD);
  await expect(page).toHaveURL(`${origin}/settings/account`);
  await expect(page).toHaveTitle("Account | Tarvine");

  await test.step("the screen: address, sections, nothing serious for axe", async () => {
    await expect(page.getByText(email).first()).toBeVisible();
    await expect(page.getByText("Verified", { exact: true }).first()).toBeVisible();
    await expect(page.getByText(/Joined/)).toBeVisible();
    for (const heading of ["Basics", "Security", "Linked accounts", "Sessions", "Advanced"]) {
      await expect(page.getByRole("heading", { name: heading })).toBeVisible();
    }
    await expect(page.getByRole("button", { name: "Change Password" })).toBeVisible();
    expect(await seriousViolations(page)).toEqual([]);
  });

  await test.step("the current address as the new one is refused before any request", async () => {
    const requested: string[] = [];
    page.on("request", (r) => {
      if (r.url().includes("/email-otp/request-email-change")) requested.push(r.url());
    });
    await page.getByRole("button", { name: "Manage" }).click();
    const dialog = page.getByRole("dialog", { name: "Your Email" });
    await expect(dialog.getByText("Manage your email address")).toBeVisible();
    await dialog.getByRole("button", { name: "Change Email" }).click();
    await confirmIdentity(page, FIRST_PASSWORD);
    await dialog.getByLabel("New email").fill(`  ${email.toUpperCase()} `);
    await dialog.getByRole("button", { name: "Change Email" }).click();
    await expect(dialog.getByRole("alert")).toHaveText("Please enter a different email address");
    await dialog.getByLabel("New email").fill("");
    await dialog.getByRole("button", { name: "Change Email" }).click();
    await expect(dialog.getByRole("alert")).toHaveText("Please enter a new email");
    expect(requested).toEqual([]);
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
  });

  await test.step("another session appears with its device, is revoked and loses access", async () => {
    const rows = page.getByTestId("session-row");
    // Verifying the address signed the account in once already, outside any browser.
    await expect(rows.first()).toBeVisible();
    const before = await rows.count();
    const other = await browser.newContext({ userAgent: "Tarvine/0.17.1 (Linux)" });
    try {
      await stack.routeContext(other);
      const otherPage = await other.newPage();
      await signIn(otherPage, origin, email, FIRST_PASSWORD);
      await expect(otherPage).toHaveURL(`${origin}/settings/account`);

      await page.reload();
      await expect(rows).toHaveCount(before + 1);
      // The current session leads and cannot be revoked from here.
      await expect(rows.first().getByText("This device")).toBeVisible();
      await expect(rows.first().getByRole("button", { name: /Revoke Session/ })).toHaveCount(0);
      const app = rows.filter({ hasText: "Tarvine on Linux" });
      await expect(app.locator("img")).toHaveAttribute("src", "/browsers/generic.svg");

      await app.getByRole("button", { name: "Revoke Session: Tarvine on Linux" }).click();
      await confirmIdentity(page, FIRST_PASSWORD);
      await expect(page.getByText("Session revoked successfully")).toBeVisible();
      await expect(rows).toHaveCount(before);
      await expect(rows.filter({ hasText: "Tarvine on Linux" })).toHaveCount(0);

      await otherPage.goto(`${origin}/settings/account`);
      await expect(otherPage).toHaveURL(/\/sign-in/);
    } finally {
      await other.close();
    }
  });

  await test.step("change the password", async () => {
    await page.getByRole("button", { name: "Change Password" }).click();
    await confirmIdentity(page, FIRST_PASSWORD);
    const dialog = page.getByRole("dialog", { name: "Change Password" });
    await dialog.getByLabel("Current password").fill("not my password");
    await dialog.getByLabel("New password").fill(NEW_PASSWORD);
    await dialog.getByRole("button", { name: "Change Password" }).click();
    // Refused: the dialog stays with what was typed.
    await expect(page.getByText(/invalid password/i)).toBeVisible();
    await expect(dialog.getByLabel("New password")).toHaveValue(NEW_PASSWORD);
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();

    // Again from the keyboard alone: the dialog opens on its first field and Enter submits.
    await page.getByRole("button", { name: "Change Password" }).focus();
    await page.keyboard.press("Enter");
    // The identity check comes first, on its password field.
    await expect(page.getByRole("dialog", { name: "Confirm Your Identity" }).getByLabel("Password")).toBeFocused();
    await page.keyboard.type(FIRST_PASSWORD);
    await page.keyboard.press("Enter");
    await expect(dialog.getByLabel("Current password")).toBeFocused();
    await page.keyboard.type(FIRST_PASSWORD);
    await page.keyboard.press("Tab");
    await expect(dialog.getByLabel("New password")).toBeFocused();
    await page.keyboard.type(NEW_PASSWORD);
    await page.keyboard.press("Enter");
    await expect(page.getByText("Password changed successfully!")).toBeVisible();
    await expect(dialog).toBeHidden();
    // Focus goes back to where the dialog was opened from.
    await expect(page.getByRole("button", { name: "Change Password" })).toBeFocused();
  });

  let secret = "";
  await test.step("set up two-factor sign-in with a computed code and keep the backup codes", async () => {
    await page.getByRole("button", { name: "Set up" }).click();
    // The old password no longer proves anything.
    const check = page.getByRole("dialog", { name: "Confirm Your Identity" });
    await check.getByLabel("Password").fill(FIRST_PASSWORD);
    await check.getByRole("button", { name: "Confirm" }).click();
    await expect(check.getByRole("alert")).toHaveText("Invalid password");
    await check.getByLabel("Password").fill(NEW_PASSWORD);
    await check.getByRole("button", { name: "Confirm" }).click();

    const dialog = page.getByRole("dialog", { name: "Set Up Two-Factor Authentication" });
    await expect(dialog.getByText("Scan the QR code with your authenticator app")).toBeVisible();
    await expect(dialog.getByRole("img", { name: "QR code for your authenticator app" })).toHaveAttribute("src", /^data:image\/png;base64,/);
    await expect(dialog.getByText("Or copy this secret to your authenticator app")).toBeVisible();
    secret = (await dialog.getByTestId("totp-secret").textContent())!.trim();
    expect(secret).toMatch(/^[A-Z2-7]+=*$/);

    const wrong = totp(secret) === "000000" ? "111111" : "000000";
    await dialog.getByLabel("Authenticator code").fill(wrong);
    await dialog.getByRole("button", { name: "Verify Authenticator" }).click();
    await expect(page.getByText("Verification failed")).toBeVisible();
    await dialog.getByLabel("Authenticator code").fill(totp(secret));
    await dialog.getByRole("button", { name: "Verify Authenticator" }).click();
    await expect(page.getByText("Two-factor authentication enabled").first()).toBeVisible();

    const codes = (await dialog.getByRole("list", { name: "Backup codes" }).getByRole("listitem").allTextContents()).map((c) => c.trim());
    expect(codes.length).toBeGreaterThan(0);
    const downloading = page.waitForEvent("download");
    await dialog.getByRole("button", { name: "Download" }).click();
    const download = await downloading;
    expect(download.suggestedFilename()).toBe("tarvine-backup-codes.txt");
    expect((await readFile(await download.path(), "utf8")).trim().split("\n")).toEqual(codes);
    await expect(page.getByText("Backup codes downloaded")).toBeVisible();
    await dialog.getByRole("button", { name: "Done" }).click();
    await expect(page.getByText(/Authenticator App · On/)).toBeVisible();
    await expect(page.getByRole("button", { name: "Generate Backup Codes" })).toBeVisible();
  });

  await test.step("sign out; signing in now needs the authenticator code", async () => {
    await page.getByRole("button", { name: "User menu" }).first().click();
    await page.getByRole("menuitem", { name: "Sign Out" }).click();
    await expect(page).toHaveURL(/\/sign-in/);
    await signIn(page, origin, email, NEW_PASSWORD);
    await expect(page.getByRole("heading", { name: "Verify your identity" })).toBeVisible();
    await page.getByLabel("Authenticator code").fill(totp(secret));
    await page.getByRole("button", { name: "Verify", exact: true }).click();
    await expect(page).toHaveURL(`${origin}/settings/account`);
  });

  await test.step("close the account after the identity check", async () => {
    await page.getByRole("button", { name: "Delete Account" }).click();
    const confirm = page.getByRole("alertdialog", { name: "Delete Account" });
    await expect(confirm.getByText(/This action cannot be undone\./)).toBeVisible();
    await confirm.getByRole("button", { name: "Delete Account" }).click();
    // Two-factor is on, yet closing takes the password: the call checks it again.
    await confirmIdentity(page, NEW_PASSWORD);
    await expect(page.getByText("Account closed successfully")).toBeVisible();
    await expect(page).toHaveURL(/\/sign-in$/);

    const again = await fetch(`${stack.service.origin}/api/auth/sign-in/email`, {
      method: "POST",
      headers: { "content-type": "application/json", origin: stack.service.origin },
      body: JSON.stringify({ email, password: NEW_PASSWORD }),
    });
    expect(again.status).toBe(401);
  });
});
