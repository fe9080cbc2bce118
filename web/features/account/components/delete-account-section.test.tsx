// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SessionWatcher } from "@/components/providers/session-watcher";
import { setSigningOut } from "@/lib/auth/signing-out";
import { fakeAuthService, json, stubLocation } from "@/lib/testing/fake-auth-service";
import type { IdentityAnswer } from "@/features/auth";
import { DeleteAccountSection } from "./delete-account-section";

vi.mock("@/lib/toast", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.mock("@/lib/auth/sign-out", () => ({ signOutWipe: vi.fn(async () => undefined) }));
vi.mock("@/lib/shell/commands", () => ({ stopNotifications: vi.fn(async () => undefined) }));
// Signed in when the page rendered; the service knows no session any more when asked again.
vi.mock("@/lib/auth/session", () => ({
  useSession: () => ({ data: { user: { id: "u1", email: "ada@example.com" } }, isPending: false, refetch: vi.fn() }),
  fetchSessionUser: vi.fn(async () => null),
}));

let location: ReturnType<typeof stubLocation>;
beforeEach(() => {
  location = stubLocation("http://localhost:39871/settings/account");
});
afterEach(() => {
  cleanup();
  setSigningOut(false);
  vi.unstubAllGlobals();
});

/** Closes the account through the screen's confirm dialog, the identity check answered with a password. */
async function closeAccount() {
  const runVerified = (action: (answer: IdentityAnswer) => void) => action({ password: "secret" } as IdentityAnswer);
  render(
    <>
      <SessionWatcher />
      <DeleteAccountSection runVerified={runVerified} />
    </>,
  );
  fireEvent.click(screen.getByRole("button", { name: "Delete Account" }));
  const dialog = await screen.findByRole("alertdialog");
  fireEvent.click(within(dialog).getByRole("button", { name: "Delete Account" }));
}

describe("closing the account", () => {
  it("goes to the sign-in page with its message though other requests find the session gone meanwhile", async () => {
    fakeAuthService({
      "/delete-user": async () => {
        // Another part of the page is refused as soon as the account is gone.
        window.dispatchEvent(new Event("tarvine:session-lost"));
        await new Promise((resolve) => setTimeout(resolve, 20));
        return json(200, { success: true });
      },
    });
    await closeAccount();
    await waitFor(() => expect(location.replace).toHaveBeenCalledWith("/sign-in?account_closed=success"));
    expect(location.assign).not.toHaveBeenCalled();
  });

  it("stays on the screen, and lets a lost session lead to sign-in again, when the service refuses", async () => {
    fakeAuthService({ "/delete-user": () => json(400, { message: "Invalid password" }) });
    await closeAccount();
    const { toast } = await import("@/lib/toast");
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to delete account"));
    expect(location.replace).not.toHaveBeenCalled();
    window.dispatchEvent(new Event("tarvine:session-lost"));
    await waitFor(() => expect(location.assign).toHaveBeenCalledWith("/sign-in"));
  });
});
