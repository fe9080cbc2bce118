"use client";

// The invisible captcha of the sign-in, sign-up and password-reset forms. A
// build without a site key renders nothing and never loads the widget; with
// one, the widget runs in the background and hands its token to the form,
// which sends it as `x-captcha-response`. A token is good for one attempt, so
// a failed attempt discards it and resets the widget for a fresh one.

import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useImperativeHandle,
  useRef,
  useState,
  type Ref,
} from "react";
import { captchaSiteKey } from "@/lib/config";
import { loadCaptchaWidget, type CaptchaLoader, type CaptchaWidgetApi } from "@/lib/captcha";

export const CAPTCHA_HEADER = "x-captcha-response";

export interface CaptchaSettings {
  /** The public site key; "" turns the captcha off. */
  siteKey: string;
  load: CaptchaLoader;
}

/** The build's key and the real script by default; tests provide a fake widget. */
export const CaptchaSettingsContext = createContext<CaptchaSettings>({
  siteKey: captchaSiteKey,
  load: loadCaptchaWidget,
});

export interface CaptchaHandle {
  /** Forgets the current token and has the widget fetch a new one. */
  reset(): void;
}

export function InvisibleCaptcha({ onToken, ref }: { onToken(token: string | null): void; ref?: Ref<CaptchaHandle> }) {
  const { siteKey, load } = useContext(CaptchaSettingsContext);
  const container = useRef<HTMLDivElement>(null);
  const widget = useRef<{ api: CaptchaWidgetApi; id: string } | null>(null);
  const report = useRef(onToken);
  useEffect(() => {
    report.current = onToken;
  });

  useImperativeHandle(
    ref,
    () => ({
      reset() {
        report.current(null);
        const current = widget.current;
        if (current) current.api.reset(current.id);
      },
    }),
    [],
  );

  useEffect(() => {
    if (!siteKey) return;
    let disposed = false;
    load()
      .then((api) => {
        if (disposed || !container.current) return;
        const id = api.render(container.current, {
          sitekey: siteKey,
          appearance: "interaction-only",
          callback: (token) => report.current(token),
          "expired-callback": () => report.current(null),
          "error-callback": () => report.current(null),
        });
        if (id) widget.current = { api, id };
      })
      // Without a token the request still goes out; the service decides.
      .catch(() => undefined);
    return () => {
      disposed = true;
      const current = widget.current;
      widget.current = null;
      if (current) current.api.remove(current.id);
      // A token from a widget that is gone must not ride on a later attempt.
      report.current(null);
    };
  }, [siteKey, load]);

  if (!siteKey) return null;
  return <div ref={container} data-captcha className="flex justify-center empty:hidden" />;
}

/** The captcha state of one form: the headers to send, and `discard` after a failed attempt. */
export function useCaptcha() {
  const widget = useRef<CaptchaHandle>(null);
  const [token, setToken] = useState<string | null>(null);
  const discard = useCallback(() => {
    setToken(null);
    widget.current?.reset();
  }, []);
  const headers: Record<string, string> = token ? { [CAPTCHA_HEADER]: token } : {};
  return { headers, discard, widget: { ref: widget, onToken: setToken } };
}
