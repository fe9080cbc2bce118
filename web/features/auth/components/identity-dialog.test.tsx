// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { IdentityDialog, type IdentityDialogProps } from "./identity-dialog";
import { fakeAuthService, json, type Route } from "@/lib/testing/fake-auth-service";

const EMAIL = "ada@example.com";
const CREDENTIAL = { id: "a1", providerId: "credential", accountId: "u1" };
const GOOGLE = { id: "a2", providerId: "google", accountId: "g-1" };

/** The authentication service for a signed-in account with the given sign-in methods. */
function account(
  { twoFactor, accounts }: { twoFactor: boolean; accounts: object[] },
  routes: Record<string, Route> = {},
) {
  return fakeAuthService({
    "/get-session": () =>
      json(200, { session: { id: "s1", userId: "u1" }, user: { id: "u1", email: EMAIL, twoFactorEnabled: twoFactor } }),
    "/list-accounts": () => json(200, accounts),
    "/email-otp/send-verification-otp": () => json(200, { success: true }),
    ...routes,
  });
}

/** The dialog as the screens hold it: open until it asks to close. */
function Opened(props: Omit<IdentityDialogProps, "open">) {
  const [open, setOpen] = useState(true);
  return (
    <IdentityDialog
      {...props}
      open={open}
      onOpenChange={(next) => {
        props.onOpenChange(next);
        setOpen(next);
      }}
    />
  );
}

/** Opens the dialog and waits for it: its first opening loads the dialog. */
async function open(props: { requirePassword?: boolean } = {}) {
  const onVerified = vi.fn();
  const onOpenChange = vi.fn();
  render(<Opened onOpenChange={onOpenChange} onVerified={onVerified} {...props} />);
  await screen.findByRole("dialog", { name: "Confirm Your Identity" });
  return { onVerified, onOpenChange };
}

function confirm() {
  fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
}

/** Waits until the dialog has settled on a method and shows its field. */
async function field(label: string) {
  return screen.findByLabelText(label);
}

// The first opening loads the dialog, which is slow on a busy machine; the limit only keeps a hung
// test from waiting forever.
vi.setConfig({ testTimeout: 20_000 });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("IdentityDialog picks the check", () => {
  it.each([
    {
      account: "two-factor on, with a password",
      twoFactor: true,
      accounts: [CREDENTIAL],
      requirePassword: false,
      label: "Authenticator code",
    },
    {
      account: "two-factor on, social only",
      twoFactor: true,
      accounts: [GOOGLE],
      requirePassword: false,
      label: "Authenticator code",
    },
    {
      account: "a password",
      twoFactor: false,
      accounts: [CREDENTIAL, GOOGLE],
      requirePassword: false,
      label: "Password",
    },
    {
      account: "two-factor on, with a password, caller demands it",
      twoFactor: true,
      accounts: [CREDENTIAL],
      requirePassword: true,
      label: "Password",
    },
    {
      account: "two-factor on, no password, caller demands it",
      twoFactor: true,
      accounts: [GOOGLE],
      requirePassword: true,
      label: "Authenticator code",
    },
    { account: "neither", twoFactor: false, accounts: [GOOGLE], requirePassword: false, label: "Code" },
  ])("for $account: $label", async ({ twoFactor, accounts, requirePassword, label }) => {
    const service = account({ twoFactor, accounts });
    await open({ requirePassword });
    expect(screen.getByRole("dialog", { name: "Confirm Your Identity" })).toBeTruthy();
    expect(screen.getByText("Please verify your identity to continue.")).toBeTruthy();
    await field(label);
    // Only the e-mail path mails a code.
    expect(service.to("/email-otp/send-verification-otp")).toHaveLength(label === "Code" ? 1 : 0);
  });
});

describe("the password check", () => {
  it.each([
    { case: "an empty password", password: "", answer: null, shows: "Please enter your password" },
    {
      case: "a refusal with the service's error",
      password: "wrong",
      answer: () => json(400, { error: "Too many attempts" }),
      shows: "Too many attempts",
    },
    { case: "a refusal without one", password: "wrong", answer: () => json(401, {}), shows: "Invalid password" },
  ])("shows a message after $case and stays open", async ({ password, answer, shows }) => {
    const service = account({ twoFactor: false, accounts: [CREDENTIAL] }, answer ? { "/verify-identity": answer } : {});
    const { onVerified, onOpenChange } = await open();
    fireEvent.change(await field("Password"), { target: { value: password } });
    confirm();
    expect((await screen.findByRole("alert")).textContent).toBe(shows);
    expect(service.to("/verify-identity")).toHaveLength(answer ? 1 : 0);
    expect(onVerified).not.toHaveBeenCalled();
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it("sends the password to /verify-identity and closes once it is accepted", async () => {
    const service = account(
      { twoFactor: false, accounts: [CREDENTIAL] },
      { "/verify-identity": () => json(200, { status: true }) },
    );
    const { onVerified, onOpenChange } = await open();
    fireEvent.change(await field("Password"), { target: { value: "correct horse" } });
    confirm();
    await waitFor(() => expect(onVerified).toHaveBeenCalledOnce());
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(service.to("/verify-identity")[0]).toMatchObject({ method: "POST", body: { password: "correct horse" } });
    // Calls that take the password again get it from the answer.
    expect(onVerified).toHaveBeenCalledWith({ password: "correct horse" });
  });

  it("runs the guarded action once it has closed and given focus back, so a dialog it opens keeps the focus", async () => {
    account({ twoFactor: false, accounts: [CREDENTIAL] }, { "/verify-identity": () => json(200, { status: true }) });
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const seen: Array<{ dialogOpen: boolean; focused: boolean }> = [];
    const { onVerified } = await open();
    onVerified.mockImplementation(() =>
      seen.push({
        dialogOpen: screen.queryByRole("dialog", { name: "Confirm Your Identity" }) !== null,
        focused: document.activeElement === opener,
      }),
    );
    fireEvent.change(await field("Password"), { target: { value: "correct horse" } });
    confirm();
    await waitFor(() => expect(onVerified).toHaveBeenCalledOnce());
    expect(seen).toEqual([{ dialogOpen: false, focused: true }]);
    opener.remove();
  });
});

describe("the two-factor check", () => {
  it.each([
    {
      kind: "authenticator code",
      switchToBackup: false,
      path: "/two-factor/verify-totp",
      code: "123456",
      label: "Authenticator code",
    },
    {
      kind: "backup code",
      switchToBackup: true,
      path: "/two-factor/verify-backup-code",
      code: "ab12-cd34",
      label: "Backup code",
    },
  ])("verifies an $kind", async ({ switchToBackup, path, code, label }) => {
    const service = account({ twoFactor: true, accounts: [CREDENTIAL] }, { [path]: () => json(200, { status: true }) });
    const { onVerified } = await open();
    await field("Authenticator code");
    if (switchToBackup) fireEvent.click(screen.getByRole("button", { name: "Use backup code" }));
    fireEvent.change(await field(label), { target: { value: code } });
    confirm();
    await waitFor(() => expect(onVerified).toHaveBeenCalledOnce());
    expect(service.to(path)[0].body).toMatchObject({ code });
    // A code is not a password: nothing to pass on.
    expect(onVerified).toHaveBeenCalledWith({});
  });

  it("keeps the dialog open on a wrong code", async () => {
    account(
      { twoFactor: true, accounts: [] },
      { "/two-factor/verify-totp": () => json(401, { code: "INVALID_CODE", message: "Invalid code" }) },
    );
    const { onVerified } = await open();
    fireEvent.change(await field("Authenticator code"), { target: { value: "000000" } });
    confirm();
    expect((await screen.findByRole("alert")).textContent).toBe("Invalid code");
    expect(onVerified).not.toHaveBeenCalled();
  });
});

describe("the e-mail code check", () => {
  it("mails a code to the account's address and verifies the one entered", async () => {
    const service = account(
      { twoFactor: false, accounts: [GOOGLE] },
      {
        "/email-otp/check-verification-otp": ({ body }) =>
          body?.otp === "654321" ? json(200, { success: true }) : json(400, { message: "Invalid OTP" }),
      },
    );
    const { onVerified } = await open();
    expect(await screen.findByText("We've emailed you a 6-digit code.")).toBeTruthy();
    await waitFor(() => expect(service.to("/email-otp/send-verification-otp")).toHaveLength(1));
    expect(service.to("/email-otp/send-verification-otp")[0].body).toMatchObject({ email: EMAIL });

    fireEvent.change(await field("Code"), { target: { value: "111111" } });
    confirm();
    expect((await screen.findByRole("alert")).textContent).toBe("Invalid OTP");
    expect(onVerified).not.toHaveBeenCalled();

    fireEvent.change(await field("Code"), { target: { value: "654321" } });
    confirm();
    await waitFor(() => expect(onVerified).toHaveBeenCalledOnce());
    expect(service.to("/email-otp/check-verification-otp").at(-1)?.body).toMatchObject({ email: EMAIL, otp: "654321" });
  });
});
