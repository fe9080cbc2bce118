"use client";

import { useEffect } from "react";
import { fetchSessionUser } from "@/lib/auth/session";
import { sanitizeRedirect } from "@/lib/auth/redirect";

/** Where a browser-based social sign-in lands: confirm the session, then go on. */
export function SsoScreen() {
  useEffect(() => {
    let cancelled = false;
    fetchSessionUser()
      .catch(() => null)
      .then((user) => {
        if (cancelled) return;
        if (!user) {
          window.location.replace("/sign-in");
          return;
        }
        const requested = new URLSearchParams(window.location.search).get("redirect_url");
        window.location.replace(sanitizeRedirect(requested, window.location.origin));
      });
    return () => {
      cancelled = true;
    };
  }, []);
  return (
    <div className="space-y-2 text-center">
      <h1 className="text-xl font-semibold text-ink">Signing you in</h1>
      <p className="text-sm text-muted">Please wait while we complete the authentication...</p>
    </div>
  );
}
