// Loads the captcha service's widget script, once per document. The widget is
// rendered from the challenge host the desktop program already lets the
// window reach; nothing here runs unless a build carries a site key.

export const CAPTCHA_SCRIPT_URL = "https://challenges.cloudflare.com/turnstile/v0/api.js?render=explicit";

/** What the sign-in screens need from a rendered widget. */
export interface CaptchaRenderOptions {
  sitekey: string;
  /** Only asks the user for anything when the service insists on a challenge. */
  appearance: "interaction-only";
  callback(token: string): void;
  "expired-callback"(): void;
  "error-callback"(): void;
}

/** The widget API the script installs on `window`. */
export interface CaptchaWidgetApi {
  render(container: HTMLElement, options: CaptchaRenderOptions): string | null | undefined;
  reset(widgetId: string): void;
  remove(widgetId: string): void;
}

export type CaptchaLoader = () => Promise<CaptchaWidgetApi>;

const WIDGET_GLOBAL = "turnstile";

let loading: Promise<CaptchaWidgetApi> | null = null;

/** Injects the widget script (at most once) and resolves with its API. */
export const loadCaptchaWidget: CaptchaLoader = () => {
  if (loading) return loading;
  loading = new Promise<CaptchaWidgetApi>((resolve, reject) => {
    const script = document.createElement("script");
    script.src = CAPTCHA_SCRIPT_URL;
    script.async = true;
    script.onload = () => {
      const api = (window as unknown as Record<string, CaptchaWidgetApi | undefined>)[WIDGET_GLOBAL];
      if (api) resolve(api);
      else reject(new Error("captcha script loaded without its widget API"));
    };
    script.onerror = () => {
      // Offline or blocked: let a later screen try again.
      loading = null;
      script.remove();
      reject(new Error("captcha script failed to load"));
    };
    document.head.appendChild(script);
  });
  return loading;
};
