// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "@/lib/toast";
import { SignInScreen } from "./sign-in-screen";
import { fakeAuthService, json, stubLocation, type Route } from "@/lib/testing/fake-auth-service";

vi.mock("@/lib/toast", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

const OPTIONS = "/passkey/generate-authenticate-options";
const VERIFY = "/passkey/verify-authentication";

const authenticateOptions: Route = () =>
  json(200, {
    challenge: "Y2hhbGxlbmdl",
    rpId: "localhost",
    allowCredentials: [],
    userVerification: "preferred",
    timeout: 60000,
  });
const signedIn: Route = () => json(200, { session: { id: "s1" }, user: { id: "u1", email: "ada@example.com" } });

function bytes(text: string): ArrayBuffer {
  return new TextEncoder().encode(text).buffer as ArrayBuffer;
}

/** What the web view's credential API hands back for a chosen passkey. */
const assertion = {
  id: "cred-1",
  rawId: bytes("cred-1"),
  type: "public-key",
  authenticatorAttachment: "platform",
  response: {
    authenticatorData: bytes("auth"),
    clientDataJSON: bytes("{}"),
    signature: bytes("sig"),
    userHandle: bytes("u1"),
  },
  getClientExtensionResults: () => ({}),
};

/** The web view's credential API, with or without passkey suggestions in form fields. */
function installCredentials(get: (options: CredentialRequestOptions) => Promise<unknown>, suggestions = false) {
  const suggestionProbe = vi.fn(async () => true);
  const publicKeyCredential = Object.assign(function PublicKeyCredential() {}, {
    isConditionalMediationAvailable: suggestions ? suggestionProbe : undefined,
  });
  vi.stubGlobal("PublicKeyCredential", publicKeyCredential);
  const credentials = { get: vi.fn(get), suggestionProbe };
  Object.defineProperty(navigator, "credentials", { value: credentials, configurable: true });
  return credentials;
}

function enterInShell() {
  vi.stubGlobal("__TARVINE__", { invoke: vi.fn(async () => null), event: { listen: vi.fn() } });
}

let location: ReturnType<typeof stubLocation>;

beforeEach(() => {
  location = stubLocation("http://localhost:39871/sign-in?redirect_url=%2Finbox");
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
  Reflect.deleteProperty(navigator, "credentials");
});

describe("Sign in with a passkey", () => {
  it.each([
    {
      outcome: "a dismissed prompt",
      get: () =>
        Promise.reject(new DOMException("The operation either timed out or was not allowed.", "NotAllowedError")),
      verify: signedIn,
      text: "Passkey sign-in was cancelled",
    },
    {
      outcome: "an aborted prompt",
      get: () => Promise.reject(new DOMException("The user aborted a request.", "AbortError")),
      verify: signedIn,
      text: "Passkey sign-in was cancelled",
    },
    {
      outcome: "a passkey the service refuses",
      get: async () => assertion,
      verify: () => json(400, { code: "PASSKEY_NOT_FOUND", message: "Passkey not found" }),
      text: "Passkey not found",
    },
    {
      outcome: "a refusal without a message",
      get: async () => assertion,
      verify: () => json(500, {}),
      text: "Failed to sign in",
    },
  ])("shows $text after $outcome and stays on the page", async ({ get, verify, text }) => {
    fakeAuthService({ [OPTIONS]: authenticateOptions, [VERIFY]: verify });
    installCredentials(get);
    render(<SignInScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Sign in with a passkey" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(text));
    expect(location.assign).not.toHaveBeenCalled();
  });

  it("sends the credential API's answer to the service and loads the destination", async () => {
    const service = fakeAuthService({ [OPTIONS]: authenticateOptions, [VERIFY]: signedIn });
    const credentials = installCredentials(async () => assertion);
    render(<SignInScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Sign in with a passkey" }));
    await waitFor(() => expect(location.assign).toHaveBeenCalledWith("/inbox"));
    expect(credentials.get.mock.calls[0][0].mediation).toBeUndefined();
    expect(service.to(VERIFY)[0].body).toMatchObject({ response: { id: "cred-1", type: "public-key" } });
    expect(toast.error).not.toHaveBeenCalled();
  });
});

describe("passkey suggestions in the e-mail field", () => {
  it.each([
    {
      where: "in a browser that offers them",
      shell: false,
      suggestions: true,
      autoComplete: "username webauthn",
      asks: true,
    },
    {
      where: "in a browser without them",
      shell: false,
      suggestions: false,
      autoComplete: "username webauthn",
      asks: false,
    },
    { where: "inside the desktop shell", shell: true, suggestions: true, autoComplete: "email", asks: false },
  ])("$where", async ({ shell, suggestions, autoComplete, asks }) => {
    if (shell) enterInShell();
    const service = fakeAuthService({ [OPTIONS]: authenticateOptions, [VERIFY]: signedIn });
    const credentials = installCredentials(async () => assertion, suggestions);
    render(<SignInScreen />);
    expect(screen.getByLabelText("Email").getAttribute("autocomplete")).toBe(autoComplete);
    if (asks) {
      // Picking a suggested passkey signs in like the button does.
      await waitFor(() => expect(location.assign).toHaveBeenCalledWith("/inbox"));
      expect(credentials.get.mock.calls[0][0].mediation).toBe("conditional");
    } else {
      // The shell never even asks whether suggestions exist; a browser without them stops there.
      if (shell) expect(credentials.suggestionProbe).not.toHaveBeenCalled();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(service.to(OPTIONS)).toHaveLength(0);
      expect(credentials.get).not.toHaveBeenCalled();
    }
  });
});

describe("password sign-in", () => {
  function submit() {
    fireEvent.change(screen.getByLabelText("Email"), { target: { value: "ada@example.com" } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "correct horse" } });
    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
  }

  it("loads the destination only after the second factor, sending the ticket", async () => {
    const service = fakeAuthService({
      "/sign-in/email": () => json(200, { twoFactorRedirect: true, twoFactorTicket: "ticket-1" }),
      "/two-factor/verify-totp": signedIn,
    });
    render(<SignInScreen />);
    submit();
    await screen.findByText("Verify your identity");
    expect(location.assign).not.toHaveBeenCalled();

    fireEvent.change(screen.getByLabelText("Authenticator code"), { target: { value: "123456" } });
    fireEvent.click(screen.getByRole("button", { name: "Verify" }));
    await waitFor(() => expect(location.assign).toHaveBeenCalledWith("/inbox"));
    const [verify] = service.to("/two-factor/verify-totp");
    expect(verify.headers.get("x-two-factor-ticket")).toBe("ticket-1");
    expect(verify.body).toMatchObject({ code: "123456", trustDevice: true });
  });

  it.each([
    {
      answer: () => json(403, { code: "EMAIL_NOT_VERIFIED", message: "Email not verified" }),
      shows: "Verify your email",
      toast: null,
    },
    {
      answer: () => json(401, { code: "INVALID_EMAIL_OR_PASSWORD", message: "Invalid email or password" }),
      shows: "Sign in to Tarvine",
      toast: "Invalid email or password",
    },
    { answer: () => json(401, {}), shows: "Sign in to Tarvine", toast: "Failed to sign in" },
    {
      answer: () => Promise.reject(new TypeError("Failed to fetch")),
      shows: "Sign in to Tarvine",
      toast: "Failed to fetch",
    },
  ])("after a refusal shows $shows", async ({ answer, shows, toast: text }) => {
    const service = fakeAuthService({
      "/sign-in/email": answer,
      "/email-otp/send-verification-otp": () => json(200, { success: true }),
    });
    render(<SignInScreen />);
    submit();
    await screen.findByText(shows);
    // The verification step mails a code as it opens; the form sends nothing more.
    const mailed = shows === "Verify your email" ? [{ email: "ada@example.com", type: "email-verification" }] : [];
    await waitFor(() =>
      expect(service.to("/email-otp/send-verification-otp").map((request) => request.body)).toEqual(mailed),
    );
    if (text) await waitFor(() => expect(toast.error).toHaveBeenCalledWith(text));
    else expect(toast.error).not.toHaveBeenCalled();
    expect(location.assign).not.toHaveBeenCalled();
    // The form is usable again.
    if (shows === "Sign in to Tarvine")
      await waitFor(() =>
        expect((screen.getByRole("button", { name: "Sign In" }) as HTMLButtonElement).disabled).toBe(false),
      );
  });
});
