"use client";

import { memo, useCallback, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { usePathname } from "next/navigation";
import { clsx } from "clsx";
import { useShallow } from "zustand/react/shallow";
import { ChevronRight, FolderPlus } from "lucide-react";
import { AppLink as Link } from "@/components/ui/app-link";
import { AddSourceLink } from "@/components/frame/add-source-link";
import { FeedIcon } from "@/components/ui/feed-icon";
import { FailingMark } from "./failing-mark";
import { useSession } from "@/lib/auth/session";
import { usePreferences } from "@/lib/api/preferences";
import { reloadSidebar } from "@/lib/api/sidebar";
import type { Folder, Subscription } from "@/lib/api/records";
import { formatCount } from "@/lib/format-count";
import { readStateSuffix, useReadStateTab } from "@/lib/stores/persisted";
import { isPodcast, useSubscriptionStore } from "@/lib/stores/subscriptions";
import type { Target } from "../api/actions";
import { useSidebarUi } from "../hooks/use-sidebar-ui";
import { feedMenu, folderMenu, type MenuAction } from "../lib/menu";
import { subscriptionsInFolder } from "../lib/scope";
import { buildTree, flattenTree, folderKey, type TreeRow } from "../lib/tree";
import { treeKeyMove } from "../lib/tree-keys";
import { RowMenu } from "./row-menu";
import dynamic from "next/dynamic";

// The dialogs (and their primitives) load when one is first asked for.
const SidebarDialogs = dynamic(() => import("./sidebar-dialogs").then((m) => m.SidebarDialogs), { ssr: false });

// What a row's menu changes loads with the first menu (./row-menu), not with the tree.
const loadActions = () => import("../api/actions");

const PLACEHOLDER_ROWS = 12;

function useTreeRows() {
  const { data: session } = useSession();
  const { data: preferences } = usePreferences(Boolean(session?.user));
  const subscriptions = useSubscriptionStore((s) => s.subscriptions);
  const folders = useSubscriptionStore((s) => s.folders);
  const expanded = useSidebarUi((s) => s.expanded);
  const sortOrder = preferences?.feed_sort_order === "alphabetical" ? "alphabetical" : "recent_first";
  const hideMuted = preferences?.hide_muted === true;
  const tree = useMemo(
    () => buildTree(Object.values(folders), Object.values(subscriptions), { sortOrder, hideMuted }),
    [folders, subscriptions, sortOrder, hideMuted],
  );
  return useMemo(() => flattenTree(tree, expanded), [tree, expanded]);
}

function UnreadCount({ count }: { count: number }) {
  if (count <= 0) return null;
  return (
    <span className="ml-auto shrink-0 pl-2 text-xs tabular-nums text-muted">
      {formatCount(count)}
      <span className="sr-only"> unread</span>
    </span>
  );
}

const ctx = { reloadSidebar };

function useRowActions() {
  const request = useSidebarUi((s) => s.request);
  const openFolderDialog = useSidebarUi((s) => s.openFolderDialog);
  const [mutingFolder, setMutingFolder] = useState(false);

  // The same function for the life of the tree, so rows that did not change are not rendered again.
  const run = useCallback(
    (target: Target, action: MenuAction) => {
      switch (action) {
        case "add-folder":
          return target.kind === "folder" && openFolderDialog(target.folder.id);
        case "rename":
        case "move":
          return request({ kind: action, target });
        case "remove":
          return request({ kind: "delete", target });
        case "mute-all":
        case "unmute-all":
          if (target.kind !== "folder") return;
          setMutingFolder(true);
          void loadActions()
            .then((actions) => actions.setFolderFeedsActive(target.folder, action === "unmute-all", ctx))
            .finally(() => setMutingFolder(false));
          return;
      }
      void loadActions().then((actions) => {
        switch (action) {
          case "mark-read":
            return void actions.markAllRead(target, ctx);
          case "mark-unread":
            return void actions.markAllUnread(target, ctx);
          case "mute":
            return target.kind === "feed" && void actions.toggleMute(target.feed, ctx);
          case "pin":
            return void actions.togglePin(target, ctx);
          case "alerts":
            return target.kind === "feed" && void actions.toggleAlerts(target.feed, ctx);
        }
      });
    },
    [request, openFolderDialog],
  );
  return { run, mutingFolder };
}

const rowClass = "group flex min-h-8 items-center gap-1.5 rounded-lg pr-1.5 text-sm";
const indent = (depth: number) => ({ paddingLeft: `${depth}rem` });
const NO_FEEDS: Subscription[] = [];

/** Whether `pathname` shows the list at `base` (any of its read-state tabs). */
const showsList = (pathname: string, base: string) => pathname === base || pathname.startsWith(`${base}/`);

/**
 * The feeds a folder's menu acts on, looked up only while its menu is open: a closed menu costs
 * nothing when counters move.
 */
function useFolderFeeds(folderId: string | undefined, open: boolean): Subscription[] {
  return useSubscriptionStore(
    useShallow((s) => (open && folderId ? subscriptionsInFolder(s.folders, s.subscriptions, folderId) : NO_FEEDS)),
  );
}

// Rows are rendered again only when what they show changes: a move between lists changes two of
// them, a counter one, whatever the size of the tree.
const FolderRow = memo(function FolderRow({
  index,
  row,
  folder,
  current,
  run,
  mutingFolder,
  onNavigate,
}: {
  index: number;
  row: Extract<TreeRow, { kind: "folder" }>;
  folder: Folder | undefined;
  /** The folder's list is the one on screen. */
  current: boolean;
  run: ReturnType<typeof useRowActions>["run"];
  mutingFolder: boolean;
  onNavigate?: () => void;
}) {
  const { node, expanded } = row;
  const toggle = useSidebarUi((s) => s.toggle);
  const readTab = useReadStateTab((s) => s.tab);
  const [menuOpen, setMenuOpen] = useState(false);
  const feeds = useFolderFeeds(folder?.id, menuOpen);
  const ref = useRef<HTMLLIElement>(null);
  const key = folderKey(node);

  const onToggle = () => {
    toggle(key);
    requestAnimationFrame(() => ref.current?.scrollIntoView({ block: "nearest" }));
  };
  const onContextMenu = (event: MouseEvent) => {
    if (!folder) return;
    event.preventDefault();
    setMenuOpen(true);
  };
  const label = (
    <>
      <span className="min-w-0 flex-1 truncate">{node.name}</span>
      <UnreadCount count={node.unread_count} />
    </>
  );

  return (
    <li ref={ref} style={indent(node.depth)} data-tree-row={index}>
      <div
        className={clsx(rowClass, current ? "bg-accent/12 font-medium text-accent" : "text-ink hover:bg-raised")}
        onContextMenu={onContextMenu}
      >
        <button
          type="button"
          data-tree-toggle
          data-tree-focus={node.is_navigable && node.id !== null ? undefined : ""}
          aria-expanded={expanded}
          aria-label={`${expanded ? "Collapse" : "Expand"} ${node.name}`}
          onClick={onToggle}
          className="shrink-0 rounded p-1 text-muted hover:text-ink focus-visible:outline-2 focus-visible:outline-accent"
        >
          <ChevronRight className={clsx("size-4 transition-transform", expanded && "rotate-90")} aria-hidden />
        </button>
        {node.is_navigable && node.id !== null ? (
          <Link
            href={`/folders/${node.id}${readStateSuffix(readTab)}`}
            data-tree-focus
            aria-current={current ? "page" : undefined}
            onClick={onNavigate}
            className="flex min-w-0 flex-1 items-center rounded py-1 focus-visible:outline-2 focus-visible:outline-accent"
          >
            {label}
          </Link>
        ) : (
          <span className="flex min-w-0 flex-1 items-center py-1">{label}</span>
        )}
        {/* "Uncategorized" has no actions; the gap keeps its count in line with the others. */}
        {!folder && <span className="w-5 shrink-0" aria-hidden />}
        {folder && (
          <RowMenu
            name={node.name}
            entries={folderMenu(folder, node.depth, feeds, { mutingFolder })}
            open={menuOpen}
            onOpenChange={setMenuOpen}
            onAction={(action) => run({ kind: "folder", folder }, action)}
          />
        )}
      </div>
    </li>
  );
});

/** Where a feed's row leads, without the read-state tab. */
const feedBase = (feed: Subscription) => (isPodcast(feed) ? `/podcasts/${feed.id}` : `/feeds/${feed.id}`);

const FeedRow = memo(function FeedRow({
  index,
  feed,
  depth,
  current,
  run,
  onNavigate,
}: {
  index: number;
  feed: Subscription;
  depth: number;
  /** The feed's list is the one on screen. */
  current: boolean;
  run: ReturnType<typeof useRowActions>["run"];
  onNavigate?: () => void;
}) {
  const readTab = useReadStateTab((s) => s.tab);
  const [menuOpen, setMenuOpen] = useState(false);
  const base = feedBase(feed);
  const href = isPodcast(feed) ? base : `${base}${readStateSuffix(readTab)}`;
  const muted = feed.is_active === false;

  return (
    <li style={indent(depth)} data-tree-row={index}>
      <div
        className={clsx(rowClass, current ? "bg-accent/12 font-medium text-accent" : "text-ink hover:bg-raised")}
        onContextMenu={(event) => {
          event.preventDefault();
          setMenuOpen(true);
        }}
      >
        <Link
          href={href}
          data-tree-focus
          aria-current={current ? "page" : undefined}
          onClick={onNavigate}
          className={clsx(
            "flex min-w-0 flex-1 items-center gap-2 rounded py-1 pl-1.5 focus-visible:outline-2 focus-visible:outline-accent",
            // Dimmed by colour, not opacity, so the name keeps a readable contrast.
            muted && !current && "text-muted",
          )}
        >
          <FeedIcon feed={feed} size={16} className={clsx(muted && "grayscale")} />
          <span className="min-w-0 flex-1 truncate">{feed.title}</span>
          <FailingMark feed={feed} />
          <UnreadCount count={feed.unread_count} />
        </Link>
        <RowMenu
          name={feed.title}
          entries={feedMenu(feed)}
          open={menuOpen}
          onOpenChange={setMenuOpen}
          onAction={(action) => run({ kind: "feed", feed }, action)}
        />
      </div>
    </li>
  );
});

function Placeholders() {
  return (
    <ul aria-hidden className="flex flex-col gap-1 px-1">
      {Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
        <li key={i} className="flex h-8 items-center gap-2 px-2">
          <span className="size-4 rounded-sm bg-line" />
          <span className="h-3 rounded bg-line" style={{ width: `${45 + ((i * 37) % 45)}%` }} />
        </li>
      ))}
    </ul>
  );
}

/**
 * The arrow keys of the tree. Each row has one element marked
 * `data-tree-focus` (its link, or the toggle of a folder that opens no list);
 * the keys act from that element or a folder's toggle, never from a row's
 * actions button, whose own keys open its menu.
 */
function useTreeKeys(rows: TreeRow[]) {
  const listRef = useRef<HTMLUListElement>(null);
  const toggle = useSidebarUi((s) => s.toggle);
  const onTreeKey = (event: KeyboardEvent<HTMLUListElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const from = event.target as HTMLElement;
    if (!from.matches("[data-tree-focus], [data-tree-toggle]")) return;
    const move = treeKeyMove(rows, Number(from.closest<HTMLElement>("[data-tree-row]")?.dataset.treeRow), event.key);
    if (!move) return;
    event.preventDefault();
    if ("toggle" in move) {
      const row = rows[move.toggle];
      if (row.kind === "folder") toggle(folderKey(row.node));
    } else {
      listRef.current?.querySelectorAll<HTMLElement>("[data-tree-focus]")[move.focus]?.focus();
    }
  };
  return { listRef, onTreeKey };
}

/** The "Feeds" section of the full sidebar: the folder and subscription tree. */
export function SidebarTree({ onNavigate }: { onNavigate?: () => void }) {
  const rows = useTreeRows();
  const pathname = usePathname() ?? "";
  const { isInitialized, error, subscriptionCount } = useSubscriptionStore(
    useShallow((s) => ({ isInitialized: s.isInitialized, error: s.error, subscriptionCount: s.subscriptionCount })),
  );
  const folders = useSubscriptionStore((s) => s.folders);
  const openFolderDialog = useSidebarUi((s) => s.openFolderDialog);
  const dialogWanted = useSidebarUi((s) => s.folderDialog.open || s.treeAction !== null);
  const [dialogsLoaded, setDialogsLoaded] = useState(false);
  if (dialogWanted && !dialogsLoaded) setDialogsLoaded(true);
  const { run, mutingFolder } = useRowActions();
  const { listRef, onTreeKey } = useTreeKeys(rows);

  let body;
  if (!isInitialized && error) {
    body = <p className="px-3 py-2 text-sm text-danger">Failed to load feeds. Please try again.</p>;
  } else if (!isInitialized) {
    body = <Placeholders />;
  } else if (subscriptionCount === 0 && rows.length === 0) {
    body = <p className="px-3 py-2 text-sm text-muted">Add your first feed to start reading</p>;
  } else {
    body = (
      <ul ref={listRef} className="flex flex-col gap-px" onKeyDown={onTreeKey}>
        {rows.map((row, index) =>
          row.kind === "folder" ? (
            <FolderRow
              key={row.key}
              index={index}
              row={row}
              folder={row.node.id ? folders[row.node.id] : undefined}
              current={row.node.id !== null && showsList(pathname, `/folders/${row.node.id}`)}
              run={run}
              mutingFolder={mutingFolder}
              onNavigate={onNavigate}
            />
          ) : (
            <FeedRow
              key={row.key}
              index={index}
              feed={row.feed}
              depth={row.depth}
              current={showsList(pathname, feedBase(row.feed))}
              run={run}
              onNavigate={onNavigate}
            />
          ),
        )}
      </ul>
    );
  }

  return (
    <section aria-labelledby="sidebar-feeds-heading" className="mt-5">
      <div className="flex items-center justify-between px-3 pb-1">
        <h2 id="sidebar-feeds-heading" className="text-xs font-semibold uppercase tracking-wide text-muted">
          Feeds
        </h2>
        <div className="flex items-center gap-1">
          <AddSourceLink variant="heading" onNavigate={onNavigate} />
          <button
            type="button"
            aria-label="New folder"
            title="New folder"
            onClick={() => openFolderDialog(null)}
            className="rounded p-1 text-muted hover:bg-raised hover:text-ink focus-visible:outline-2 focus-visible:outline-accent"
          >
            <FolderPlus className="size-4" aria-hidden />
          </button>
        </div>
      </div>
      {body}
      {dialogsLoaded && <SidebarDialogs />}
    </section>
  );
}

/** Pinned subscriptions as icons, for the compact sidebar. */
export function PinnedFeeds() {
  const subscriptions = useSubscriptionStore((s) => s.subscriptions);
  const readTab = useReadStateTab((s) => s.tab);
  const pinned = useMemo(
    () =>
      Object.values(subscriptions)
        .filter((s) => s.is_pinned)
        .sort((a, b) => (a.title ?? "").localeCompare(b.title ?? "")),
    [subscriptions],
  );
  if (pinned.length === 0) return null;
  return (
    <ul aria-label="Pinned feeds" className="mt-3 flex flex-col items-center gap-1 border-t border-line pt-3">
      {pinned.map((feed) => (
        <li key={feed.id}>
          <Link
            href={isPodcast(feed) ? `/podcasts/${feed.id}` : `/feeds/${feed.id}${readStateSuffix(readTab)}`}
            aria-label={feed.title}
            title={feed.title}
            className="flex rounded-lg p-2 hover:bg-raised focus-visible:outline-2 focus-visible:outline-accent"
          >
            <FeedIcon feed={feed} size={20} />
          </Link>
        </li>
      ))}
    </ul>
  );
}
