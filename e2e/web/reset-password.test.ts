import { test, expect, latestCode, createVerifiedAccount } from "./fixtures";

test("reset a forgotten password with the mailed code, then sign in with the new one", async ({ page, origin, stack }) => {
  const email = `forgetful-${Date.now()}@example.test`;
  await createVerifiedAccount(stack.service.origin, email, "the old password");

  await page.goto(`${origin}/sign-in`);
  await page.getByRole("link", { name: "Forgot password?" }).click();
  await expect(page).toHaveURL(`${origin}/reset-password`);
  await expect(page).toHaveTitle("Reset Password | Tarvine");
  await expect(page.getByRole("heading", { name: "Let's reset your password" })).toBeVisible();
  await page.getByLabel("Email").fill(email);
  await page.getByRole("button", { name: "Send Reset Code" }).click();
  await expect(page.getByText(`We sent a code to ${email}`)).toBeVisible();

  const complete = page.getByRole("button", { name: "Verify and Complete" });
  await expect(complete).toBeDisabled();
  await page.getByLabel("Code").fill(await latestCode(stack.service.origin, email, "forget-password"));
  await expect(complete).toBeDisabled();
  await page.getByLabel("New password").fill("the new password");
  await complete.click();
  await expect(page).toHaveURL(`${origin}/sign-in`);
  await expect(page.getByText("Password reset successfully!")).toBeVisible();

  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password").fill("the old password");
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  await expect(page.getByText(/invalid/i)).toBeVisible();
  await page.getByLabel("Password").fill("the new password");
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  await expect(page).toHaveURL(`${origin}/`);
});
