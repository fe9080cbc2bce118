"use client";

import { useEffect, useState, type ReactNode } from "react";
import { AppLink as Link } from "@/components/ui/app-link";
import { usePathname } from "next/navigation";
import dynamic from "next/dynamic";
import { clsx } from "clsx";
import {
  Bookmark,
  Compass,
  Inbox,
  Menu,
  Newspaper,
  PanelLeftOpen,
  Podcast,
  Search,
  FolderTree,
  Workflow,
  type LucideIcon,
} from "lucide-react";
import { Logo } from "@/components/ui/logo";
import { useSession } from "@/lib/auth/session";
import { usePreferences } from "@/lib/api/preferences";
import { blocksLinksOffline } from "@/lib/network/kept";
import { toast } from "@/lib/toast";
import { useManagementTabs, useReadStateTab, readStateSuffix } from "@/lib/stores/persisted";
import { useSidebarStore } from "@/lib/api/sidebar";
import {
  BOTTOM_NAV,
  FIND_NAV,
  MANAGEMENT_NAV,
  PRIMARY_NAV,
  isCurrentEntry,
  isSplitRoute,
  sidebarMode,
  type NavEntry,
} from "./navigation";

// The navigation sheet carries the dialog primitive, which no screen needs
// before the user opens it; it loads then.
const SidebarSheet = dynamic(() => import("./sidebar-sheet").then((m) => m.SidebarSheet), { ssr: false });
import { useWindowWidth } from "./use-width";
import { FrameSlotsProvider, useFrameSlots, type FrameSlots } from "./frame-slots";
import { UserMenu } from "./user-menu";
import { AddSourceLink } from "./add-source-link";
import { OfflineBanner } from "./offline-banner";
import { OfflineKeepingLine } from "./offline-keeping-line";

// The shortcuts dialog is opened by "?" or the user menu, never at load.
const ShortcutsDialog = dynamic(() => import("./shortcuts-dialog").then((m) => m.ShortcutsDialog), { ssr: false });
import { useShortcutsDialog, useShortcutsKey } from "./shortcuts-state";

const ICONS: Record<string, LucideIcon> = {
  "/": Newspaper,
  "/inbox": Inbox,
  "/podcasts": Podcast,
  "/saved": Bookmark,
  "/organization": FolderTree,
  "/automation": Workflow,
  "/discover": Compass,
  "/search": Search,
};

/** Where an entry leads: some keep the remembered tab. */
function useEntryHref() {
  const readTab = useReadStateTab((s) => s.tab);
  const tabs = useManagementTabs();
  return (entry: NavEntry) => {
    if (entry.href === "/saved") return `/saved${readStateSuffix(readTab)}`;
    if (entry.href === "/organization") return `/organization/${tabs.organization}`;
    if (entry.href === "/automation") return `/automation/${tabs.automation}`;
    return entry.href;
  };
}

function NavList({ entries, compact, onNavigate }: { entries: NavEntry[]; compact: boolean; onNavigate?: () => void }) {
  const pathname = usePathname() ?? "/";
  const hrefFor = useEntryHref();
  return (
    <ul className="flex flex-col gap-0.5">
      {entries.map((entry) => {
        const Icon = ICONS[entry.href] ?? Newspaper;
        const current = isCurrentEntry(entry.href, pathname);
        return (
          <li key={entry.href}>
            <Link
              href={hrefFor(entry)}
              aria-label={compact ? entry.label : undefined}
              title={compact ? entry.label : undefined}
              aria-current={current ? "page" : undefined}
              onClick={onNavigate}
              className={clsx(
                "flex items-center gap-3 rounded-lg px-3 py-2 text-sm transition-colors duration-200",
                compact && "justify-center px-2",
                current ? "bg-accent/12 font-medium text-accent" : "text-ink hover:bg-surface",
              )}
            >
              <Icon className="size-5 shrink-0" aria-hidden />
              {!compact && <span>{entry.label}</span>}
            </Link>
          </li>
        );
      })}
    </ul>
  );
}

/** The full sidebar: navigation, the subscription tree under "Feeds", the user menu. */
export function FullSidebar({ onNavigate, allowShortcuts }: { onNavigate?: () => void; allowShortcuts: boolean }) {
  const { FeedTree } = useFrameSlots();
  return (
    <nav aria-label="Main" className="flex h-full w-72 flex-col border-r border-line bg-surface">
      <div className="flex items-center gap-2 px-5 pb-4 pt-5">
        <Logo size={28} />
        <span className="font-branding text-xl font-semibold text-ink">Tarvine</span>
      </div>
      <div className="flex-1 overflow-y-auto px-3">
        <NavList entries={PRIMARY_NAV} compact={false} onNavigate={onNavigate} />
        <div className="my-3 h-px bg-line" />
        <NavList entries={MANAGEMENT_NAV} compact={false} onNavigate={onNavigate} />
        <div className="my-3 h-px bg-line" />
        <NavList entries={FIND_NAV} compact={false} onNavigate={onNavigate} />
        {FeedTree ? (
          <FeedTree onNavigate={onNavigate} />
        ) : (
          <div className="mt-5 flex items-center justify-between px-3 pb-1">
            <h2 className="text-xs font-semibold uppercase tracking-wide text-muted">Feeds</h2>
            <AddSourceLink variant="heading" onNavigate={onNavigate} />
          </div>
        )}
      </div>
      <div className="border-t border-line p-3">
        <UserMenu allowShortcuts={allowShortcuts} />
      </div>
    </nav>
  );
}

function CompactSidebar({ onExpand }: { onExpand: () => void }) {
  const { PinnedFeeds } = useFrameSlots();
  return (
    <nav aria-label="Main" className="flex h-full w-16 flex-col items-center border-r border-line bg-surface py-4">
      <Logo size={28} className="mb-4" />
      <button
        type="button"
        aria-label="Expand sidebar"
        title="Expand sidebar"
        onClick={onExpand}
        className="mb-2 rounded-lg p-2 text-muted hover:bg-raised hover:text-ink"
      >
        <PanelLeftOpen className="size-5" aria-hidden />
      </button>
      <div className="min-h-0 flex-1 overflow-y-auto px-2">
        <NavList entries={PRIMARY_NAV} compact />
        <div className="my-3 h-px bg-line" />
        <NavList entries={MANAGEMENT_NAV} compact />
        <div className="my-3 h-px bg-line" />
        <NavList entries={FIND_NAV} compact />
        <div className="mt-1 flex justify-center">
          <AddSourceLink variant="rail" />
        </div>
        {PinnedFeeds && <PinnedFeeds />}
      </div>
      <div className="px-2">
        <UserMenu compact />
      </div>
    </nav>
  );
}

function BottomBar({ onMenu }: { onMenu: () => void }) {
  const pathname = usePathname() ?? "/";
  const hrefFor = useEntryHref();
  const { MiniPlayer } = useFrameSlots();
  return (
    <div className="fixed inset-x-0 bottom-0 z-40 flex flex-col">
      {MiniPlayer && <MiniPlayer />}
      <nav aria-label="Main" className="flex border-t border-line bg-surface pb-[env(safe-area-inset-bottom)]">
        {BOTTOM_NAV.map((entry) => {
          const Icon = ICONS[entry.href] ?? Newspaper;
          const current = isCurrentEntry(entry.href, pathname);
          return (
            <Link
              key={entry.href}
              href={hrefFor(entry)}
              aria-current={current ? "page" : undefined}
              className={clsx(
                "flex flex-1 flex-col items-center gap-0.5 py-2 text-xs",
                current ? "text-accent" : "text-muted",
              )}
            >
              <Icon className="size-5" aria-hidden />
              {entry.label}
            </Link>
          );
        })}
        <button
          type="button"
          onClick={onMenu}
          className="flex flex-1 flex-col items-center gap-0.5 py-2 text-xs text-muted"
        >
          <Menu className="size-5" aria-hidden />
          Menu
        </button>
      </nav>
    </div>
  );
}

export function AppFrame({ children, slots = {} }: { children: ReactNode; slots?: FrameSlots }) {
  const pathname = usePathname() ?? "/";
  const width = useWindowWidth();
  const { data: session } = useSession();
  const { data: preferences } = usePreferences(Boolean(session?.user));
  const [storedLayout, setStoredLayout] = useState<string | null>(null);
  const [overlayOpen, setOverlayOpen] = useState(false);
  useSidebarStore();

  useEffect(() => {
    try {
      setStoredLayout(localStorage.getItem("app_layout"));
    } catch {}
  }, []);
  useEffect(() => {
    if (preferences?.app_layout) {
      try {
        localStorage.setItem("app_layout", preferences.app_layout);
      } catch {}
    }
  }, [preferences?.app_layout]);

  const layout = preferences?.app_layout ?? storedLayout ?? "split";
  const mode = sidebarMode(width, layout === "split" && isSplitRoute(pathname));
  const shortcutsAllowed = mode !== "bottom-bar";
  const shortcutsOpen = useShortcutsDialog((s) => s.open);
  useShortcutsKey(shortcutsAllowed);
  const { Player, CompactPlayer } = slots;

  // While offline, in-app links to screens that cannot be shown do nothing but say so (in the
  // shell, kept screens still open).
  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      const anchor = (event.target as Element | null)?.closest?.("a");
      const href = anchor?.getAttribute("href");
      if (!anchor || href === null || href === undefined) return;
      if (href.startsWith("#") || href.startsWith("http")) return;
      if (!blocksLinksOffline(href)) return;
      event.preventDefault();
      event.stopPropagation();
      toast("You're offline");
    };
    document.addEventListener("click", onClick, true);
    return () => document.removeEventListener("click", onClick, true);
  }, []);

  return (
    <FrameSlotsProvider value={slots}>
      <div className="flex h-dvh flex-col" data-frame data-sidebar-mode={mode}>
        <OfflineBanner />
        <OfflineKeepingLine />
        <div className="flex min-h-0 flex-1">
          {mode === "full" && <FullSidebar allowShortcuts />}
          {mode === "compact" && <CompactSidebar onExpand={() => setOverlayOpen(true)} />}
          {/* The content column: the screen, and below it the player bar in a row of its own. */}
          <div className="flex min-w-0 flex-1 flex-col">
            <main
              className={clsx(
                "min-h-0 flex-1 overflow-y-auto",
                // Room for the bottom bar, and for the mini player when it shows above it.
                mode === "bottom-bar" && "pb-16 [[data-frame]:has([data-mini-player])_&]:pb-32",
              )}
            >
              {children}
            </main>
            {mode !== "bottom-bar" && CompactPlayer && <CompactPlayer />}
          </div>
        </div>
        {mode === "bottom-bar" && <BottomBar onMenu={() => setOverlayOpen(true)} />}
        {Player && <Player />}
        {shortcutsAllowed && shortcutsOpen && <ShortcutsDialog />}
        {mode !== "full" && overlayOpen && (
          <SidebarSheet
            open={overlayOpen}
            onOpenChange={setOverlayOpen}
            side={mode === "compact" ? "left" : "bottom"}
            allowShortcuts={mode !== "bottom-bar"}
          />
        )}
      </div>
    </FrameSlotsProvider>
  );
}
