"use client";

// The list screen every list route shows: its base query decides what is
// loaded; the layout, paging, reading and selection work the same for all.

import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { usePathname, useRouter } from "next/navigation";
import useSWR, { mutate } from "swr";
import { useShallow } from "zustand/react/shallow";
import { toast } from "@/lib/toast";
import dynamic from "next/dynamic";
import { usePageTitle } from "@/components/frame/page-title";
import { buildQuery, type Query } from "@/lib/api/query";
import type { Item, ItemPage, Subscription } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { formatCount } from "@/lib/format-count";
import { useArticleStore } from "../store/article-store";
import { filterOf, useFilterStore } from "../store/filter-store";
import { hasActiveFilter } from "../lib/filter";
import { emptyType, listQuery, markAllOffered, surfaceOf, type ListRoute } from "../lib/list-route";
import { EMPTY_STATES, invitationFor } from "../lib/empty-states";
import { ESTIMATED_ROW_HEIGHT, chooseLayout, gridColumns, loadAheadRows } from "../lib/layout";
import { FAILED_TEXT, FAILED_TOAST_MS, loadWithOneRetry } from "../lib/paging";
import { platformOf } from "../lib/platform";
import { readableItems } from "../lib/read-state";
import { shouldLoadMore, withoutDuplicates } from "../store/article-list";
import { markAll, markOpenedRead, markReadOnScroll, runBulkAction, type BulkAction } from "../api/item-actions";
import { refetchItemLists, reloadSidebar } from "../api/cache";
import { PAGE_SIZE, fetchPage } from "../api/pages";
import { clearScrollMarkers, pendingScrollTarget, rememberScrollTarget, useListState } from "../hooks/use-list-state";
import { useListPreferences } from "../hooks/use-list-preferences";
import { useSplitLayout } from "../hooks/use-split-layout";
import { useNow } from "../hooks/use-now";
import { usePullToRefresh } from "../hooks/use-pull-to-refresh";
import { ListHeader, PullIndicator } from "./list-header";
import { ArticleActions } from "./article-actions";
import { EmptyState, ListPlaceholders } from "./list-states";
import { useRowsCode } from "../hooks/use-rows-code";
import type { RowVirtualizer } from "./virtual-rows";
import { listGeometry } from "../lib/list-geometry";
import type { Display, RowProps } from "./item-parts";

// The filter dialog loads the first time it is opened; it then stays mounted so it can animate out.
const FilterDialog = dynamic(() => import("./filter-dialog").then((m) => m.FilterDialog), { ssr: false });

/** What the split layout's pane shows for the chosen article; the route composes the reader into it. */
export type RenderPane = (articleId: string | null, close: () => void) => ReactNode;

/** What a route adds to the list's header: actions beside the menu, and tabs under the title. */
export interface HeaderSlot {
  actions?: ReactNode;
  tabs?: ReactNode;
}

function useListTitle(route: ListRoute, subscription: Subscription | undefined): string {
  const savedSearchName = useFilterStore((s) => s.activeSavedSearchName);
  const folderId = route.kind === "folder" ? route.id : null;
  const tagId = route.kind === "tag" ? route.id : null;
  const folderName = useSubscriptionStore((s) => (folderId ? s.folders[folderId]?.name : undefined));
  const { data: tag } = useSWR<{ name?: string }>(tagId ? `/tags/${encodeURIComponent(tagId)}` : null);
  switch (route.kind) {
    case "inbox":
      return "Inbox";
    case "search":
      return savedSearchName || "Search Results";
    case "saved":
      return "Saved";
    case "feed":
      return subscription?.title || "Articles";
    case "folder":
      return folderName || "Articles";
    case "tag":
      return tag?.name || "Articles";
  }
}

/** Runs `work` in a task of its own once the next frame has been painted. */
function afterNextPaint(work: () => void): void {
  requestAnimationFrame(() => window.setTimeout(work, 0));
}

function isPlainClick(event: MouseEvent): boolean {
  return event.button === 0 && !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey;
}

function hasOpenDialog(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]') !== null;
}

export function ArticleListScreen({
  route,
  renderPane,
  header,
}: {
  route: ListRoute;
  renderPane?: RenderPane;
  header?: HeaderSlot;
}) {
  const pathname = usePathname() ?? "/";
  const router = useRouter();
  const hasBase = route.kind !== "search";
  useListState(pathname, hasBase);
  // Asked for here, before the page below: the rows' code and the first page load side by side.
  const rowsCode = useRowsCode();

  const { preferences, ready, loaded } = useListPreferences();
  const split = useSplitLayout(loaded ? preferences.app_layout : undefined);
  const feedId = route.kind === "feed" ? route.id : null;
  const subscription = useSubscriptionStore((s) => (feedId ? s.subscriptions[feedId] : undefined));
  const socialFeed = subscription?.source_type === "social" || platformOf(subscription?.website) !== null;
  const socialRoute = (route.kind === "inbox" && route.sourceType === "social") || socialFeed;
  const layout = chooseLayout(preferences.article_layout, socialRoute, preferences.social_feed_view);

  const filter = filterOf(useFilterStore());
  const filterActive = hasActiveFilter(filter);
  useEffect(() => {
    if (route.kind === "search" && !filterActive) router.replace("/inbox");
  }, [route.kind, filterActive, router]);

  // The query's text is its identity: a new object with the same fields is the same list.
  const queryText = JSON.stringify(
    listQuery(route, filter, {
      socialFeed,
      layout: preferences.article_layout,
      socialView: preferences.social_feed_view,
    }),
  );
  const query = useMemo(() => JSON.parse(queryText) as Query, [queryText]);
  const runnable = ready && (route.kind !== "search" || filterActive);
  const key = runnable ? `/items?${buildQuery({ ...query, limit: PAGE_SIZE })}` : null;
  const first = useSWR<ItemPage>(key, { shouldRetryOnError: false });

  // Only what this screen shows: a flag the reader sets while it pages, or an item changed by
  // another screen, must not render the whole list again.
  const store = useArticleStore(
    useShallow((s) => ({
      allArticles: s.allArticles,
      currentQuery: s.currentQuery,
      isInitialized: s.isInitialized,
      hasMore: s.hasMore,
      canRetry: s.canRetry,
      isLoadingMore: s.isLoadingMore,
      isRefreshing: s.isRefreshing,
      selectionMode: s.selectionMode,
      chosenIds: s.chosenIds,
      selectedArticleId: s.selectedArticleId,
      setSelectionMode: s.setSelectionMode,
      toggleChosen: s.toggleChosen,
    })),
  );
  useEffect(() => {
    if (first.data) useArticleStore.getState().receiveFirstPage(queryText, first.data);
  }, [first.data, queryText]);

  const storeShowsThisQuery = store.currentQuery === queryText && store.isInitialized;
  // A list shown before has its first page cached: it paints from there in this very render, and
  // the store takes the page over in the effect above.
  const cachedFirstPage = storeShowsThisQuery ? undefined : first.data;
  const showsThisQuery = storeShowsThisQuery || cachedFirstPage !== undefined;
  // One array per change of the loaded items: the row-key function below depends on it.
  const items = useMemo(
    () => (storeShowsThisQuery ? store.allArticles : cachedFirstPage ? withoutDuplicates(cachedFirstPage.data) : []),
    [storeShowsThisQuery, store.allArticles, cachedFirstPage],
  );
  // The rows are on screen (and the list's scroller with them) once both the items and their code are here.
  const rowsShown = items.length > 0 && rowsCode !== null;

  // Paging.
  const [retrying, setRetrying] = useState(false);
  const loadMore = useCallback(async () => {
    const state = useArticleStore.getState();
    if (state.currentQuery !== queryText || !shouldLoadMore(state)) return;
    state.setFlags({ isLoadingMore: true });
    const loadedBefore = new Set(state.allArticles.map((item) => item.id));
    const cursor = state.currentCursor;
    try {
      const page = await loadWithOneRetry(() => fetchPage(query, cursor), {
        onRetrying: () => setRetrying(true),
        wait: (ms) => new Promise((resolve) => window.setTimeout(resolve, ms)),
      });
      const added = useArticleStore.getState().appendPage(queryText, page);
      if (preferences.read_on_scroll && added.length > 0) {
        // The rows on screen are the ones this marks read: rendering them again waits for the frame
        // that took the page, so the two never share one. Items still unread then are marked.
        afterNextPaint(() => {
          const earlier = useArticleStore.getState().allArticles.filter((item) => loadedBefore.has(item.id));
          void markReadOnScroll(readableItems(earlier));
        });
      }
    } catch {
      useArticleStore.getState().setFlags({ canRetry: true });
      toast.error(FAILED_TEXT, {
        id: "load-more-failed",
        duration: FAILED_TOAST_MS,
        action: { label: "Retry", onClick: () => retryRef.current() },
      });
    } finally {
      setRetrying(false);
      useArticleStore.getState().setFlags({ isLoadingMore: false });
    }
  }, [query, queryText, preferences.read_on_scroll]);
  const retry = useCallback(() => {
    toast.dismiss("load-more-failed");
    useArticleStore.getState().setFlags({ canRetry: false });
    void loadMore();
  }, [loadMore]);
  const retryRef = useRef(retry);
  useEffect(() => {
    retryRef.current = retry;
  }, [retry]);

  // Refresh: the sidebar and every cached list again; this list's answer replaces it.
  const refresh = useCallback(async () => {
    const state = useArticleStore.getState();
    if (state.isRefreshing) return;
    state.setFlags({ isRefreshing: true, canRetry: false });
    try {
      void reloadSidebar();
      const [page] = await Promise.all([key ? mutate<ItemPage>(key) : undefined, refetchItemLists()]);
      if (page) useArticleStore.getState().receiveFirstPage(queryText, page);
    } finally {
      useArticleStore.getState().setFlags({ isRefreshing: false });
    }
  }, [key, queryText]);

  // Grid columns follow the list's width.
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const [listWidth, setListWidth] = useState(0);
  useEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const observer = new ResizeObserver(([entry]) => {
      setListWidth(entry.contentRect.width);
      listGeometry.lastBox = { width: element.clientWidth, height: element.clientHeight };
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [rowsShown]);
  const pull = usePullToRefresh(scrollRef, () => void refresh());
  const columns = layout === "grid" ? gridColumns(listWidth || 800) : 1;
  const dataRows = Math.ceil(items.length / columns);

  const geometryKey = `${layout}:${columns}:${queryText}`;
  // The virtualiser lays out every loaded row again whenever the key function changes, so it
  // keeps its identity until the rows do: otherwise each scroll step costs all the pages loaded.
  const rowKey = useCallback(
    (index: number) => (index >= dataRows ? "footer" : (items[index * columns]?.id ?? index)),
    [items, dataRows, columns],
  );
  const virtualizerRef = useRef<RowVirtualizer | null>(null);
  const estimateSize = useCallback(
    (index: number) => (index >= dataRows ? 64 : ESTIMATED_ROW_HEIGHT[layout]),
    [dataRows, layout],
  );
  // The next page is asked for when the rows rendered come near the end, and again whenever paging
  // could go on (a page arrived, a retry was allowed).
  const lastVisible = useRef(-1);
  const aheadRows = loadAheadRows(layout);
  const loadIfNearEnd = useCallback(() => {
    if (dataRows > 0 && lastVisible.current >= dataRows - aheadRows) void loadMore();
  }, [dataRows, aheadRows, loadMore]);
  const onLastVisible = useCallback(
    (index: number) => {
      lastVisible.current = index;
      loadIfNearEnd();
    },
    [loadIfNearEnd],
  );
  useEffect(loadIfNearEnd, [loadIfNearEnd, store.hasMore, store.canRetry, store.isLoadingMore]);

  // Back from an article opened here: scroll to it once the items are present.
  useEffect(() => {
    if (!rowsShown) return;
    const target = pendingScrollTarget(pathname);
    if (!target) return;
    const timer = window.setTimeout(() => {
      const index = useArticleStore.getState().allArticles.findIndex((item) => item.id === target);
      if (index >= 0)
        virtualizerRef.current?.scrollToIndex(Math.floor(index / columns), { align: "center", behavior: "smooth" });
      clearScrollMarkers();
    }, 100);
    return () => window.clearTimeout(timer);
  }, [rowsShown, pathname, columns]);

  // J and K move the split pane's article along the list: keep its row in view.
  const selectedId = split ? store.selectedArticleId : null;
  useEffect(() => {
    if (!selectedId) return;
    const index = useArticleStore.getState().allArticles.findIndex((item) => item.id === selectedId);
    if (index >= 0) virtualizerRef.current?.scrollToIndex(Math.floor(index / columns), { align: "auto" });
  }, [selectedId, columns, rowsShown]);

  // Escape leaves selection mode, else (split layout) closes the pane, unless a dialog is open.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || hasOpenDialog()) return;
      const state = useArticleStore.getState();
      if (state.selectionMode) state.setSelectionMode(false);
      else if (state.selectedArticleId) state.selectArticle(null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const [filterOpen, setFilterOpen] = useState(false);
  const [filterWanted, setFilterWanted] = useState(false);
  const title = useListTitle(route, subscription);
  usePageTitle(title);
  const now = useNow();
  const display: Display = useMemo(
    () => ({
      showFavicons: preferences.show_feed_favicons,
      showSummaries: preferences.show_summaries,
      showThumbnails: preferences.show_article_thumbnails,
      time: { dateFormat: preferences.date_format, timeFormat: preferences.time_format },
      now,
    }),
    [
      preferences.show_feed_favicons,
      preferences.show_summaries,
      preferences.show_article_thumbnails,
      preferences.date_format,
      preferences.time_format,
      now,
    ],
  );
  const surface = surfaceOf(route);
  const onOpen = useCallback(
    (event: MouseEvent<HTMLAnchorElement>, item: Item) => {
      if (!isPlainClick(event)) return;
      const state = useArticleStore.getState();
      if (state.selectionMode) {
        event.preventDefault();
        state.toggleChosen(item.id);
        return;
      }
      if (split) {
        event.preventDefault();
        state.selectArticle(item.id);
        markOpenedRead(item);
        return;
      }
      rememberScrollTarget(item.id, pathname);
    },
    [split, pathname],
  );

  const chosen = useMemo(() => new Set(store.chosenIds), [store.chosenIds]);
  const onBulk = (action: BulkAction) => {
    const targets = items.filter((item) => chosen.has(item.id));
    store.setSelectionMode(false);
    void runBulkAction(action, targets);
  };

  const empty = EMPTY_STATES[emptyType(route)];
  // The invitation, a constant, changes only when the first subscription of its kind comes or the
  // last one goes: counters moving while the list is read leave the screen alone.
  const invitation = useSubscriptionStore((s) =>
    route.kind === "inbox" && route.sourceType ? invitationFor(route.sourceType, s.subscriptions) : null,
  );

  const historyCapped = Boolean(subscription?.history_capped) && subscription?.source_type !== "podcast";
  const unread = subscription && route.kind === "feed" ? subscription.unread_count : null;

  // The reader beside the list is the same element while the list scrolls, so it is not rendered again.
  const selectedArticleId = store.selectedArticleId;
  const closePane = useCallback(() => useArticleStore.getState().selectArticle(null), []);
  const pane = useMemo(
    () => (split && renderPane ? renderPane(selectedArticleId, closePane) : null),
    [split, renderPane, selectedArticleId, closePane],
  );

  let body: ReactNode;
  if (!ready) body = <div className="flex-1" />;
  else if (!showsThisQuery && !first.error) body = <ListPlaceholders layout={layout} columns={columns} />;
  else if (items.length === 0) body = <EmptyState state={empty} invitation={invitation} />;
  // The items are here before their rows' code: the placeholder stays as it is until the code comes.
  else if (!rowsCode) body = <ListPlaceholders layout={layout} columns={columns} />;
  else
    body = (
      <section ref={scrollRef} aria-label="Articles" className="min-h-0 flex-1 overflow-y-auto" data-layout={layout}>
        <rowsCode.ArticleRows
          scrollRef={scrollRef}
          layout={layout}
          columns={columns}
          items={items}
          footer={{
            retrying,
            loading: store.isLoadingMore,
            canRetry: store.canRetry,
            hasMore: store.hasMore,
            historyCapped,
            onRetry: retry,
          }}
          estimateSize={estimateSize}
          rowKey={rowKey}
          geometryKey={geometryKey}
          onLastVisible={onLastVisible}
          virtualizerRef={virtualizerRef}
          rowProps={rowProps}
        />
      </section>
    );

  function rowProps(item: Item): RowProps & { key?: string } {
    return {
      item,
      display,
      href: `/articles/${encodeURIComponent(item.id)}?surface=${surface}`,
      onOpen,
      current: split && store.selectedArticleId === item.id,
      selectionMode: store.selectionMode,
      chosen: chosen.has(item.id),
      onToggleChosen: store.toggleChosen,
    };
  }

  const list = (
    <div className="flex h-full min-h-0 min-w-0 flex-col">
      <ListHeader
        route={route}
        title={title}
        subtitle={unread !== null ? `${formatCount(unread)} unread` : null}
        refreshing={store.isRefreshing}
        onRefresh={() => void refresh()}
        tabs={header?.tabs}
        actions={
          <>
            {header?.actions}
            <ArticleActions
              selectionMode={store.selectionMode}
              chosenCount={chosen.size}
              offerMarkAllRead={markAllOffered(route, filter, true)}
              offerMarkAllUnread={markAllOffered(route, filter, false)}
              onSelect={() => store.setSelectionMode(true)}
              onMarkAll={(isRead) => void markAll(route, filter, isRead)}
              onFilter={() => {
                setFilterWanted(true);
                setFilterOpen(true);
              }}
              onBulk={onBulk}
              onCancel={() => store.setSelectionMode(false)}
            />
          </>
        }
        selectionBar={
          store.selectionMode ? (
            <p className="pb-2 text-sm text-muted" role="status">
              {chosen.size} selected
            </p>
          ) : null
        }
      />
      <div className="relative flex min-h-0 flex-1 flex-col" {...pull.handlers}>
        <PullIndicator pulled={pull.pulled} ready={pull.ready} refreshing={store.isRefreshing} />
        {body}
      </div>
      {filterWanted && <FilterDialog open={filterOpen} onOpenChange={setFilterOpen} />}
    </div>
  );

  if (!split) return list;
  return (
    <div className="flex h-full min-h-0">
      <div className="flex h-full w-[26rem] shrink-0 flex-col border-r border-line xl:w-[30rem]">{list}</div>
      <div className="h-full min-w-0 flex-1 overflow-y-auto">{pane}</div>
    </div>
  );
}
