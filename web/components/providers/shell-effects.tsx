"use client";

// The native work the providers do inside the shell: badge, deep links,
// menu actions, external links, the desktop-notification introduction, the
// alert stream, and the preference record's reading font and theme. Each
// piece is inert in a browser but the alert stream, which the page then reads
// from the service itself.

import { useEffect, useRef } from "react";
import { useRouter } from "next/navigation";
import { useSWRConfig } from "swr";
import { toast } from "@/lib/toast";
import { isInShell, listen, currentDeepLinks, onDeepLink, openExternal, platformName } from "@/lib/shell/bridge";
import {
  downloadAndSaveFile,
  pollSseEvents,
  setBadge,
  startNotifications,
  stopNotifications,
} from "@/lib/shell/commands";
import { decideDeepLink, type DispatchState } from "@/lib/shell/deep-links";
import { serviceAddresses } from "@/lib/config";
import { refetchSession } from "@/lib/auth/session";
import { oauthStartedAt } from "@/lib/auth/oauth-markers";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { useImportProgress } from "@/lib/stores/imports";
import { useManagementTabs, usePushStore, useReadStateTab, readStateSuffix } from "@/lib/stores/persisted";
import { blocksLinksOffline } from "@/lib/network/kept";
import type { AlertContext } from "@/lib/alerts/handlers";
import { createStreamReporter } from "@/lib/alerts/stream-state";
import { usePreferences } from "@/lib/api/preferences";
import { reloadSidebar } from "@/lib/api/sidebar";
import { useRecordTheme } from "@/lib/theme/record-theme";

const EXTERNAL_PREFIXES = ["http://", "https://", "mailto:"];

export function BadgeEffect() {
  const total = useSubscriptionStore((state) => state.totalUnread);
  useEffect(() => {
    void setBadge(total);
  }, [total]);
  return null;
}

export function DeepLinkEffect() {
  const router = useRouter();
  const state = useRef<DispatchState>({ lastAuthLink: null, lastWebLink: null, authBusy: false, oauthStartedAt: null });

  useEffect(() => {
    if (!isInShell()) return;
    const webOrigins = [serviceAddresses.webOrigin, serviceAddresses.webOriginDev].map((o) => new URL(o).origin);

    async function dispatch(urls: string[] | null, source: "live" | "stored") {
      const decision = decideDeepLink(
        urls,
        source,
        { ...state.current, oauthStartedAt: oauthStartedAt() },
        webOrigins,
        Date.now(),
      );
      if (decision.kind === "auth") {
        state.current.lastAuthLink = decision.url;
        state.current.authBusy = true;
        try {
          // Finishing a social sign-in is rare: its code loads when a link asks for it.
          const { finishSocialSignIn } = await import("@/lib/auth/social");
          const outcome = await finishSocialSignIn(decision.url);
          if (outcome.error || outcome.success) {
            // Stay in this document so that the message is seen.
            if (outcome.error) toast.error(outcome.error);
            if (outcome.success) {
              toast.success(outcome.success);
              await refetchSession({ fresh: true });
            }
            router.push(outcome.location);
          } else {
            // A new session: start the destination afresh with it.
            window.location.assign(outcome.location);
          }
        } finally {
          state.current.authBusy = false;
        }
      } else if (decision.kind === "web") {
        state.current.lastWebLink = decision.url;
        router.push(decision.path);
      }
    }

    const checkStored = () => {
      currentDeepLinks()
        .then((urls) => dispatch(urls, "stored"))
        .catch(() => undefined);
    };
    checkStored();
    const onVisible = () => {
      if (document.visibilityState === "visible") checkStored();
    };
    document.addEventListener("visibilitychange", onVisible);
    let stop: (() => void) | undefined;
    let disposed = false;
    onDeepLink((urls) => void dispatch(urls, "live"))
      .then((unlisten) => (disposed ? unlisten() : (stop = unlisten)))
      .catch(() => undefined);
    return () => {
      disposed = true;
      document.removeEventListener("visibilitychange", onVisible);
      stop?.();
    };
  }, [router]);
  return null;
}

export function MenuActionEffect() {
  const router = useRouter();
  useEffect(() => {
    if (!isInShell()) return;
    const routes: Record<string, () => string> = {
      settings: () => "/settings/account",
      search: () => "/search",
      glance: () => "/",
      articles: () => "/inbox",
      podcasts: () => "/podcasts",
      saved: () => `/saved${readStateSuffix(useReadStateTab.getState().tab)}`,
      organization: () => `/organization/${useManagementTabs.getState().organization}`,
      automation: () => `/automation/${useManagementTabs.getState().automation}`,
    };
    let stop: (() => void) | undefined;
    let disposed = false;
    listen<string>("menu-action", (action) => {
      const target = Object.hasOwn(routes, action) ? routes[action]() : null;
      if (!target) return;
      // Offline, the screens the shell kept still open; the others cannot be shown.
      if (blocksLinksOffline(target)) {
        toast("You're offline");
        return;
      }
      if (action === "search") window.dispatchEvent(new Event("tarvine:open-command-palette"));
      else router.push(target);
    })
      .then((unlisten) => (disposed ? unlisten() : (stop = unlisten)))
      .catch(() => undefined);
    return () => {
      disposed = true;
      stop?.();
    };
  }, [router]);
  return null;
}

export function ExternalLinksEffect() {
  useEffect(() => {
    if (!isInShell()) return;
    const original = window.open;
    window.open = function open(url?: string | URL, target?: string, features?: string) {
      const address = url === undefined ? "" : String(url);
      if (EXTERNAL_PREFIXES.some((prefix) => address.startsWith(prefix))) {
        openExternal(address).catch(() => undefined);
        return null;
      }
      return original.call(window, url, target, features);
    };
    const onClick = (event: MouseEvent) => {
      const anchor = (event.target as Element | null)?.closest?.("a");
      if (!anchor) return;
      const href = anchor.getAttribute("href") ?? "";
      const external = EXTERNAL_PREFIXES.some((prefix) => href.startsWith(prefix));
      if (anchor.target !== "_blank" && !external) return;
      event.preventDefault();
      // A same-origin path opened in a new window still goes to the browser, as an absolute address.
      openExternal(anchor.href).catch(() => undefined);
    };
    document.addEventListener("click", onClick, true);
    return () => {
      window.open = original;
      document.removeEventListener("click", onClick, true);
    };
  }, []);
  return null;
}

export function NotificationIntroEffect() {
  useEffect(() => {
    if (!isInShell() || platformName() !== "linux") return;
    const push = usePushStore.getState();
    if (push.desktopIntroduced) return;
    push.setDesktopIntroduced(true);
    (async () => {
      if (typeof Notification === "undefined") return;
      let granted = Notification.permission === "granted";
      if (!granted) granted = (await Notification.requestPermission()) === "granted";
      if (granted) new Notification("Tarvine", { body: "Notifications are enabled" });
    })().catch(() => undefined);
  }, []);
  return null;
}

export function AlertStreamEffect({ signedIn }: { signedIn: boolean }) {
  const router = useRouter();
  const { mutate } = useSWRConfig();
  useEffect(() => {
    if (!signedIn) return;
    const context: AlertContext = {
      toast: {
        success: (message, options) => toast.success(message, options),
        error: (message, options) => toast.error(message, options),
        warning: (message, options) => toast.warning(message, options),
        info: (message) => toast(message),
      },
      revalidate: (match) => void mutate((key) => typeof key === "string" && match(key)),
      reloadSidebar,
      navigate: (path) => router.push(path),
      addUnread: (id, count, lastUpdate) => useSubscriptionStore.getState().incrementUnread(id, count, lastUpdate),
      setImportProgress: (id, progress) => useImportProgress.getState().setProgress(id, progress),
      clearImportProgress: (id) => useImportProgress.getState().clear(id),
      downloadOpml: (filename, url) => {
        downloadAndSaveFile(filename, url)
          .then(() => toast.success("OPML file saved to Downloads"))
          .catch(() => toast.error("Failed to download OPML file"));
      },
      now: () => new Date(),
    };
    const stream = createStreamReporter();
    if (!isInShell()) return browserAlertStream(context, stream);
    let stopped = false;
    stream.report("connected");
    const timer = window.setInterval(async () => {
      let batch;
      try {
        batch = await pollSseEvents();
      } catch {
        return;
      }
      if (stopped || batch.length === 0) return;
      // The handlers load with the first alerts, not with every page.
      const { processAlertBatch } = await import("@/lib/alerts/handlers");
      if (stopped) return;
      if (processAlertBatch(batch, context, () => stream.report("connected"))) {
        stopped = true;
        window.clearInterval(timer);
        stream.report("disconnected");
      }
    }, 2000);
    startNotifications().catch((error) => {
      console.error("Failed to start notifications:", error);
      stream.report("disconnected");
    });
    return () => {
      stopped = true;
      window.clearInterval(timer);
      stream.report("disconnected");
      void stopNotifications();
    };
  }, [signedIn, mutate, router]);
  return null;
}

/** In a plain browser the page reads the service's alert stream itself. */
function browserAlertStream(context: AlertContext, stream: ReturnType<typeof createStreamReporter>): () => void {
  let close: (() => void) | undefined;
  let disposed = false;
  // The handlers and the stream load once signed in, not with every page.
  void Promise.all([import("@/lib/alerts/handlers"), import("@/lib/alerts/browser-stream")]).then(
    ([{ ALERT_HANDLERS, processAlertBatch }, { openBrowserAlertStream }]) => {
      if (disposed) return;
      close = openBrowserAlertStream(`${serviceAddresses.alertOrigin}/notifications`, Object.keys(ALERT_HANDLERS), {
        onRecord: (record) => processAlertBatch([record], context, () => stream.report("connected")),
        onOpen: () => stream.report("connected"),
        onDrop: () => stream.report("disconnected"),
      });
    },
  );
  return () => {
    disposed = true;
    close?.();
    stream.cancel();
  };
}

/** The record's reading font on the document element, and its theme once it arrives. */
export function PreferenceEffects({ signedIn }: { signedIn: boolean }) {
  const { data } = usePreferences(signedIn);
  const family = data?.font_family;
  useRecordTheme(data?.theme);
  useEffect(() => {
    const root = document.documentElement;
    if (family) root.setAttribute("data-reading-font", family);
    else root.removeAttribute("data-reading-font");
  }, [family]);
  return null;
}
