"use client";

import { useEffect, type ReactNode } from "react";
import { SWRConfig } from "swr";
import { swrConfig } from "@/lib/api/swr";
import { useSession } from "@/lib/auth/session";
import { socialErrorText } from "@/lib/auth/social-errors";
import { installNetworkWatch } from "@/lib/network/monitor";
import { toast } from "@/lib/toast";
import { ThemeProvider } from "@/lib/theme/theme";
import { SPLASH_FALLBACK_MS, markAppReady } from "@/lib/splash";
import { SessionGate, TokenGate } from "@/components/providers/gates";
import { SessionWatcher } from "@/components/providers/session-watcher";
import { AppToaster } from "@/components/providers/toaster";
import {
  AlertStreamEffect,
  BadgeEffect,
  DeepLinkEffect,
  ExternalLinksEffect,
  MenuActionEffect,
  NotificationIntroEffect,
  PreferenceEffects,
} from "@/components/providers/shell-effects";

function SplashDeadline() {
  useEffect(() => {
    const timer = window.setTimeout(markAppReady, SPLASH_FALLBACK_MS);
    return () => window.clearTimeout(timer);
  }, []);
  return null;
}

/** Query parameters any route may carry after a sign-in or sign-out. */
function QueryNotices() {
  useEffect(() => {
    const url = new URL(window.location.href);
    let changed = false;
    const error = url.searchParams.get("error");
    if (error) {
      toast.error(socialErrorText(error));
      url.searchParams.delete("error");
      url.searchParams.delete("error_description");
      changed = true;
    }
    if (url.searchParams.get("sign_out") === "success") {
      toast.success("Signed out successfully");
      url.searchParams.delete("sign_out");
      changed = true;
    }
    if (url.searchParams.get("account_closed") === "success") {
      toast.success("Account closed successfully");
      url.searchParams.delete("account_closed");
      changed = true;
    }
    if (changed) window.history.replaceState(window.history.state, "", `${url.pathname}${url.search}${url.hash}`);
  }, []);
  return null;
}

function SignedInEffects({ children }: { children: ReactNode }) {
  const { data } = useSession();
  const signedIn = Boolean(data?.user);
  useEffect(() => installNetworkWatch(), []);
  return (
    <>
      <SessionWatcher />
      <BadgeEffect />
      <DeepLinkEffect />
      <MenuActionEffect />
      <ExternalLinksEffect />
      <NotificationIntroEffect />
      <AlertStreamEffect signedIn={signedIn} />
      <PreferenceEffects signedIn={signedIn} />
      <QueryNotices />
      {children}
    </>
  );
}

export function Providers({ children }: { children: ReactNode }) {
  return (
    <SWRConfig value={swrConfig}>
      <SplashDeadline />
      <ThemeProvider>
        <AppToaster />
        <TokenGate>
          <SessionGate>
            <SignedInEffects>{children}</SignedInEffects>
          </SessionGate>
        </TokenGate>
      </ThemeProvider>
    </SWRConfig>
  );
}
