import { test, expect, createVerifiedAccount, totp } from "./fixtures";


async function enableTwoFactor(serviceOrigin: string, email: string, password: string): Promise<{ secret: string; backupCodes: string[] }> {
  const json = { "content-type": "application/json", origin: serviceOrigin };
  const signIn = await fetch(`${serviceOrigin}/api/auth/sign-in/email`, { method: "POST", headers: json, body: JSON.stringify({ email, password }) });
  const auth = { ...json, authorization: `Bearer ${signIn.headers.get("set-auth-token")}` };
  // Turning two-factor sign-in on needs a session that has just confirmed its identity.
  const check = await fetch(`${serviceOrigin}/api/auth/verify-identity`, { method: "POST", headers: auth, body: JSON.stringify({ password }) });
  if (!check.ok) throw new Error(`the identity check failed: ${check.status}`);
  const enable = await fetch(`${serviceOrigin}/api/auth/two-factor/enable`, { method: "POST", headers: auth, body: JSON.stringify({ password }) });
  const body = (await enable.json()) as { totpURI: string; backupCodes: string[] };
  const secret = new URL(body.totpURI).searchParams.get("secret")!;
  const confirm = await fetch(`${serviceOrigin}/api/auth/two-factor/verify-totp`, { method: "POST", headers: auth, body: JSON.stringify({ code: totp(secret) }) });
  if (!confirm.ok) throw new Error(`confirming the authenticator failed: ${confirm.status}`);
  return { secret, backupCodes: body.backupCodes };
}

test("a password sign-in with two-factor on waits for the second factor, by code or backup code", async ({ page, origin, stack }) => {
  const email = `guarded-${Date.now()}@example.test`;
  const password = "correct horse battery";
  await createVerifiedAccount(stack.service.origin, email, password);
  const { secret, backupCodes } = await enableTwoFactor(stack.service.origin, email, password);

  await page.goto(`${origin}/sign-in?redirect_url=${encodeURIComponent("/saved")}`);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password").fill(password);
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  await expect(page.getByRole("heading", { name: "Verify your identity" })).toBeVisible();
  // The destination is not loaded before the second factor.
  await expect(page).toHaveURL(`${origin}/sign-in?redirect_url=%2Fsaved`);

  await page.getByLabel("Authenticator code").fill("000000" === totp(secret) ? "111111" : "000000");
  await page.getByRole("button", { name: "Verify", exact: true }).click();
  await expect(page.getByText(/invalid/i)).toBeVisible();
  await expect(page).toHaveURL(`${origin}/sign-in?redirect_url=%2Fsaved`);

  await page.getByLabel("Authenticator code").fill(totp(secret));
  await page.getByRole("button", { name: "Verify", exact: true }).click();
  await expect(page).toHaveURL(`${origin}/saved`);

  // Again, signed out, with a backup code instead.
  await page.context().clearCookies();
  await page.goto(`${origin}/sign-in`);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password").fill(password);
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  await page.getByRole("button", { name: "Use backup code" }).click();
  await page.getByLabel("Backup code").fill(backupCodes[0]);
  await page.getByRole("button", { name: "Verify", exact: true }).click();
  await expect(page).toHaveURL(`${origin}/`);
});
