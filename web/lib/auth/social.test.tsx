// @vitest-environment jsdom
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "@/lib/toast";
import { serviceAddresses } from "@/lib/config";
import { DeepLinkEffect } from "@/components/providers/shell-effects";
import { fakeAuthService, json, stubLocation, type Route } from "@/lib/testing/fake-auth-service";
import { finishSocialSignIn, startSocialSignIn } from "./social";
import { getToken, setTokenCache } from "./token";
import { markOAuthStarted } from "./oauth-markers";

vi.mock("@/lib/toast", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
const router = { push: vi.fn(), replace: vi.fn() };
vi.mock("next/navigation", () => ({ useRouter: () => router }));

const MARKERS = ["__oauth_destination", "__oauth_in_progress", "__oauth_in_progress_ts", "__oauth_connect"];
const PROVIDER_PAGE = "https://accounts.example/authorize?state=s1";

/** The shell's global API object as the page sees it, with commands, opener and links recorded. */
function fakeShell({
  invoke = async () => null,
  openUrl = async () => undefined,
}: { invoke?: (cmd: string, args?: unknown) => Promise<unknown>; openUrl?: (url: string) => Promise<unknown> } = {}) {
  let deliver: ((urls: string[]) => void) | null = null;
  const shell = {
    invoke: vi.fn(invoke),
    event: { listen: vi.fn(async () => () => undefined) },
    opener: { openUrl: vi.fn(openUrl) },
    deepLink: {
      getCurrent: vi.fn(async () => null),
      onOpenUrl: vi.fn(async (handler: (urls: string[]) => void) => {
        deliver = handler;
        return () => undefined;
      }),
    },
  };
  vi.stubGlobal("__TARVINE__", shell);
  return {
    ...shell,
    /** A link arriving while the page runs. */
    async arrive(url: string) {
      await waitFor(() => expect(deliver).not.toBeNull());
      await act(async () => deliver!([url]));
    },
  };
}

function markers(store: Storage): Record<string, string> {
  return Object.fromEntries(
    MARKERS.flatMap((key) => (store.getItem(key) === null ? [] : [[key, store.getItem(key)!]])),
  );
}

let location: ReturnType<typeof stubLocation>;

beforeEach(() => {
  location = stubLocation("http://localhost:39871/sign-in?redirect_url=%2Finbox%3Fview%3Dall");
  sessionStorage.clear();
  localStorage.clear();
  setTokenCache(null);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

describe("starting a social sign-in in the shell", () => {
  it("marks it in both storages, asks for the provider's address and opens it in the system browser", async () => {
    const shell = fakeShell();
    const service = fakeAuthService({ "/sign-in/social": () => json(200, { url: PROVIDER_PAGE, redirect: false }) });
    const before = Date.now();

    expect(await startSocialSignIn("google", "/inbox?view=all")).toBeNull();

    expect(service.to("/sign-in/social")[0].body).toEqual({
      provider: "google",
      callbackURL: `${serviceAddresses.authBase}/native-redirect?destination=tarvine%3A%2F%2Fauth%2Fcallback`,
      errorCallbackURL: "tarvine://auth/callback",
      disableRedirect: true,
    });
    expect(shell.opener.openUrl).toHaveBeenCalledWith(PROVIDER_PAGE);
    for (const store of [sessionStorage, localStorage]) {
      const marked = markers(store);
      expect(marked).toMatchObject({ __oauth_destination: "/inbox?view=all", __oauth_in_progress: "1" });
      expect(Number(marked.__oauth_in_progress_ts)).toBeGreaterThanOrEqual(before);
      expect(Number(marked.__oauth_in_progress_ts)).toBeLessThanOrEqual(Date.now());
    }
  });

  it("records only a destination on this site", async () => {
    fakeShell();
    fakeAuthService({ "/sign-in/social": () => json(200, { url: PROVIDER_PAGE, redirect: false }) });
    await startSocialSignIn("apple", "https://elsewhere.example/steal");
    expect(localStorage.getItem("__oauth_destination")).toBe("/");
  });

  it.each<{ failure: string; route: Route; openUrl?: () => Promise<unknown>; text: string }>([
    {
      failure: "a refusal with a message",
      route: () => json(400, { message: "Provider not configured" }),
      text: "Provider not configured",
    },
    {
      failure: "an answer without an address",
      route: () => json(200, { redirect: false }),
      text: "Failed to start sign in. Please try again.",
    },
    {
      failure: "no answer",
      route: () => Promise.reject(new TypeError("Failed to fetch")),
      text: "Failed to start sign in. Please try again.",
    },
    {
      failure: "a system browser that cannot be opened",
      route: () => json(200, { url: PROVIDER_PAGE, redirect: false }),
      openUrl: () => Promise.reject(new Error("no handler")),
      text: "Failed to start sign in. Please try again.",
    },
  ])("after $failure shows its text and leaves no markers", async ({ route, openUrl, text }) => {
    fakeShell({ openUrl });
    fakeAuthService({ "/sign-in/social": route });
    expect(await startSocialSignIn("google", "/inbox")).toBe(text);
    expect(markers(sessionStorage)).toEqual({});
    expect(markers(localStorage)).toEqual({});
  });
});

describe("the sign-in link back from the system browser", () => {
  beforeEach(() => markOAuthStarted("/inbox?view=all", Date.now()));

  it("stores the token with the shell and goes to the recorded destination", async () => {
    const shell = fakeShell();
    expect(await finishSocialSignIn("tarvine://auth/callback?token=tok%2Babc")).toEqual({
      location: "/inbox?view=all",
    });
    expect(shell.invoke).toHaveBeenCalledWith("set_session_token", { token: "tok+abc" });
    expect(getToken()).toBe("tok+abc");
    expect(markers(sessionStorage)).toEqual({});
    expect(markers(localStorage)).toEqual({});
  });

  it.each([
    ["state_mismatch", "Your sign-in session expired. Please try again."],
    ["account_not_linked", "An account with this email exists but isn't linked. Try your original sign-in method."],
    ["unable_to_create_session", "Couldn't start your session. Please try again."],
    ["something_new", "Something went wrong during sign-in. Please try again."],
    ["constructor", "Something went wrong during sign-in. Please try again."],
  ])("error=%s shows its text and goes to /sign-in without a token", async (code, text) => {
    const shell = fakeShell();
    expect(await finishSocialSignIn(`tarvine://auth/callback?error=${code}`)).toEqual({
      location: "/sign-in",
      error: text,
    });
    expect(shell.invoke).not.toHaveBeenCalled();
    expect(markers(sessionStorage)).toEqual({});
    expect(markers(localStorage)).toEqual({});
  });

  it("reports a token the shell cannot store as a failed sign-in", async () => {
    fakeShell({ invoke: () => Promise.reject(new Error("token lock: poisoned")) });
    expect(await finishSocialSignIn("tarvine://auth/callback?token=t1")).toEqual({
      location: "/sign-in",
      error: "Authentication failed. Please try again.",
    });
    expect(markers(localStorage)).toEqual({});
  });

  it("never follows a recorded destination off this site", async () => {
    fakeShell();
    localStorage.setItem("__oauth_destination", "//elsewhere.example/");
    sessionStorage.setItem("__oauth_destination", "//elsewhere.example/");
    expect((await finishSocialSignIn("tarvine://auth/callback?token=t1")).location).toBe("/");
  });
});

describe("DeepLinkEffect with a sign-in link", () => {
  beforeEach(() => markOAuthStarted("/inbox?view=all", Date.now()));

  it("loads the destination as a whole document once the token is stored", async () => {
    const shell = fakeShell();
    render(<DeepLinkEffect />);
    await shell.arrive("tarvine://auth/callback?token=t1");
    await waitFor(() => expect(location.assign).toHaveBeenCalledWith("/inbox?view=all"));
    expect(shell.invoke).toHaveBeenCalledWith("set_session_token", { token: "t1" });
    expect(router.push).not.toHaveBeenCalled();
  });

  it("shows the error and goes to /sign-in within the document", async () => {
    const shell = fakeShell();
    render(<DeepLinkEffect />);
    await shell.arrive("tarvine://auth/callback?error=no_code");
    await waitFor(() => expect(router.push).toHaveBeenCalledWith("/sign-in"));
    expect(toast.error).toHaveBeenCalledWith("The sign-in was cancelled or didn't complete. Please try again.");
    expect(location.assign).not.toHaveBeenCalled();
  });
});
