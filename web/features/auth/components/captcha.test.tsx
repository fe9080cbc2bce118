// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "@/lib/toast";
import type { CaptchaRenderOptions, CaptchaWidgetApi } from "@/lib/captcha";
import { CaptchaSettingsContext } from "./captcha";
import { SignInScreen } from "./sign-in-screen";
import { SignUpScreen } from "./sign-up-screen";
import { ResetPasswordScreen } from "./reset-password-screen";
import { fakeAuthService, json, stubLocation } from "@/lib/testing/fake-auth-service";

vi.mock("@/lib/toast", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: vi.fn(), replace: vi.fn() }) }));

const SITE_KEY = "1x00000000000000000000AA";

/** A widget that hands out the tokens the test chooses. */
function fakeWidget() {
  let options: CaptchaRenderOptions | null = null;
  const api: CaptchaWidgetApi = {
    render: vi.fn((_container: HTMLElement, given: CaptchaRenderOptions) => {
      options = given;
      return "widget-1";
    }),
    reset: vi.fn(),
    remove: vi.fn(),
  };
  return {
    api,
    load: vi.fn(async () => api),
    async issue(token: string) {
      await waitFor(() => expect(options).not.toBeNull());
      act(() => options!.callback(token));
    },
  };
}

function fill(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

const screens: { name: string; element: () => ReactElement; path: string; submit: () => void }[] = [
  {
    name: "sign-in",
    element: () => <SignInScreen />,
    path: "/sign-in/email",
    submit: () => {
      fill("Email", "ada@example.com");
      fill("Password", "correct horse");
      fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    },
  },
  {
    name: "sign-up",
    element: () => <SignUpScreen />,
    path: "/sign-up/email",
    submit: () => {
      fill("Email", "ada@example.com");
      fill("Password", "correct horse");
      fireEvent.click(screen.getByRole("button", { name: "Sign Up" }));
    },
  },
  {
    name: "password reset",
    element: () => <ResetPasswordScreen />,
    path: "/email-otp/request-password-reset",
    submit: () => {
      fill("Email", "ada@example.com");
      fireEvent.click(screen.getByRole("button", { name: "Send Reset Code" }));
    },
  },
];

beforeEach(() => {
  stubLocation("http://localhost:39871/sign-in");
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
  document.head.querySelectorAll("script").forEach((script) => script.remove());
});

describe("a build without a captcha site key", () => {
  it.each(screens)(
    "renders no widget, loads no script and sends no header on $name",
    async ({ element, path, submit }) => {
      const service = fakeAuthService({ [path]: () => json(400, { message: "Refused" }) });
      // The default settings: this build's (empty) key and the real script loader.
      const { container } = render(element());
      submit();
      await waitFor(() => expect(service.to(path)).toHaveLength(1));
      expect(service.to(path)[0].headers.has("x-captcha-response")).toBe(false);
      expect(document.querySelectorAll("script")).toHaveLength(0);
      expect(container.querySelector("[data-captcha]")).toBeNull();
    },
  );
});

describe("a build with a captcha site key", () => {
  it.each(screens)(
    "attaches the token on $name, and after a refusal resets the widget and drops the spent token",
    async ({ element, path, submit }) => {
      const service = fakeAuthService({ [path]: () => json(400, { message: "Refused" }) });
      const widget = fakeWidget();
      render(
        <CaptchaSettingsContext value={{ siteKey: SITE_KEY, load: widget.load }}>{element()}</CaptchaSettingsContext>,
      );

      await widget.issue("token-1");
      expect(widget.api.render).toHaveBeenCalledWith(
        expect.any(HTMLElement),
        expect.objectContaining({ sitekey: SITE_KEY }),
      );
      submit();
      await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Refused"));
      expect(service.to(path)[0].headers.get("x-captcha-response")).toBe("token-1");
      expect(widget.api.reset).toHaveBeenCalledWith("widget-1");

      // The widget has not produced a new token yet: the next attempt goes without one.
      submit();
      await waitFor(() => expect(service.to(path)).toHaveLength(2));
      expect(service.to(path)[1].headers.has("x-captcha-response")).toBe(false);

      await widget.issue("token-2");
      submit();
      await waitFor(() => expect(service.to(path)).toHaveLength(3));
      expect(service.to(path)[2].headers.get("x-captcha-response")).toBe("token-2");
    },
  );

  it("forgets an expired token", async () => {
    const service = fakeAuthService({ "/sign-in/email": () => json(401, { message: "Invalid email or password" }) });
    const widget = fakeWidget();
    render(
      <CaptchaSettingsContext value={{ siteKey: SITE_KEY, load: widget.load }}>
        <SignInScreen />
      </CaptchaSettingsContext>,
    );
    await widget.issue("token-1");
    act(() => vi.mocked(widget.api.render).mock.calls[0][1]["expired-callback"]());
    screens[0].submit();
    await waitFor(() => expect(service.to("/sign-in/email")).toHaveLength(1));
    expect(service.to("/sign-in/email")[0].headers.has("x-captcha-response")).toBe(false);
  });

  it("removes the widget when the form goes away", async () => {
    fakeAuthService({
      "/sign-in/email": () => json(403, { code: "EMAIL_NOT_VERIFIED", message: "Email not verified" }),
    });
    const widget = fakeWidget();
    render(
      <CaptchaSettingsContext value={{ siteKey: SITE_KEY, load: widget.load }}>
        <SignInScreen />
      </CaptchaSettingsContext>,
    );
    await widget.issue("token-1");
    screens[0].submit();
    await screen.findByText("Verify your email");
    expect(widget.api.remove).toHaveBeenCalledWith("widget-1");
  });
});
