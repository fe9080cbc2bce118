// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type * as Captcha from "./captcha";

let captcha: typeof Captcha;

function injected(): HTMLScriptElement[] {
  return [...document.head.querySelectorAll("script")];
}

beforeEach(async () => {
  // The loader remembers its script per document; each case starts afresh.
  vi.resetModules();
  captcha = await import("./captcha");
});

afterEach(() => {
  injected().forEach((script) => script.remove());
  delete (window as unknown as Record<string, unknown>).turnstile;
});

describe("loadCaptchaWidget", () => {
  it("injects the widget script once and resolves with the API it installs", async () => {
    const first = captcha.loadCaptchaWidget();
    const second = captcha.loadCaptchaWidget();
    expect(injected().map((script) => script.src)).toEqual([captcha.CAPTCHA_SCRIPT_URL]);

    const api = { render: vi.fn(), reset: vi.fn(), remove: vi.fn() };
    (window as unknown as Record<string, unknown>).turnstile = api;
    injected()[0].dispatchEvent(new Event("load"));
    await expect(first).resolves.toBe(api);
    await expect(second).resolves.toBe(api);
  });

  it("rejects when the script loads without installing the API", async () => {
    const loading = captcha.loadCaptchaWidget();
    injected()[0].dispatchEvent(new Event("load"));
    await expect(loading).rejects.toThrow(/without its widget API/);
  });

  it("lets a later call try again after the script failed to load", async () => {
    const failed = captcha.loadCaptchaWidget();
    injected()[0].dispatchEvent(new Event("error"));
    await expect(failed).rejects.toThrow(/failed to load/);
    expect(injected()).toHaveLength(0);

    void captcha.loadCaptchaWidget();
    expect(injected()).toHaveLength(1);
  });
});
