"use client";

// The list screen every list route shows: its base query decides what is
// loaded; the layout, paging, reading and selection work the same for all.

import { useCallback, useMemo, useState, type ReactNode } from "react";
import { usePathname } from "next/navigation";
import dynamic from "next/dynamic";
import { usePageTitle } from "@/components/frame/page-title";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { formatCount } from "@/lib/format-count";
import { useArticleStore } from "../store/article-store";
import { emptyType, markAllOffered, surfaceOf, type ListRoute } from "../lib/list-route";
import { EMPTY_STATES, invitationFor } from "../lib/empty-states";
import { chooseLayout, gridColumns } from "../lib/layout";
import { platformOf } from "../lib/platform";
import { markAll, runBulkAction, type BulkAction } from "../api/item-actions";
import { useListState } from "../hooks/use-list-state";
import { useListEscape } from "../hooks/use-list-escape";
import { useListItems } from "../hooks/use-list-items";
import { useListPaging, useLoadAhead } from "../hooks/use-list-paging";
import { useListScrolling, useListWidth } from "../hooks/use-list-scrolling";
import { useListTitle } from "../hooks/use-list-title";
import { useListPreferences } from "../hooks/use-list-preferences";
import { useRowGeometry } from "../hooks/use-row-geometry";
import { useRowProps } from "../hooks/use-row-props";
import { useSplitLayout } from "../hooks/use-split-layout";
import { usePullToRefresh } from "../hooks/use-pull-to-refresh";
import { useRowsCode } from "../hooks/use-rows-code";
import { ListHeader, PullIndicator } from "./list-header";
import { ArticleActions } from "./article-actions";
import { ListBody } from "./list-body";

// The filter dialog loads the first time it is opened; it then stays mounted so it can animate out.
const FilterDialog = dynamic(() => import("./filter-dialog").then((m) => m.FilterDialog), { ssr: false });

/** What the split layout's pane shows for the chosen article; the route composes the reader into it. */
export type RenderPane = (articleId: string | null, close: () => void) => ReactNode;

/** What a route adds to the list's header: actions beside the menu, and tabs under the title. */
export interface HeaderSlot {
  actions?: ReactNode;
  tabs?: ReactNode;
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

  const { filter, query, queryText, key, failed, store, showsThisQuery, items } = useListItems(route, {
    ready,
    socialFeed,
    preferences,
  });
  // The rows are on screen (and the list's scroller with them) once both the items and their code are here.
  const rowsShown = items.length > 0 && rowsCode !== null;

  const paging = useListPaging({ query, queryText, key, readOnScroll: preferences.read_on_scroll });

  // Grid columns follow the list's width.
  const { scrollRef, listWidth } = useListWidth(rowsShown);
  const pull = usePullToRefresh(scrollRef, () => void paging.refresh());
  const columns = layout === "grid" ? gridColumns(listWidth || 800) : 1;
  const { dataRows, geometryKey, rowKey, virtualizerRef, estimateSize } = useRowGeometry(
    items,
    layout,
    columns,
    queryText,
  );
  const onLastVisible = useLoadAhead(dataRows, layout, paging.loadMore, store);

  // Back from an article opened here, and as J and K move the split pane's article, its row comes into view.
  const selectedId = split ? store.selectedArticleId : null;
  useListScrolling(virtualizerRef, { rowsShown, pathname, columns, selectedId });
  useListEscape();

  const [filterOpen, setFilterOpen] = useState(false);
  const [filterWanted, setFilterWanted] = useState(false);
  const title = useListTitle(route, subscription);
  usePageTitle(title);
  const chosen = useMemo(() => new Set(store.chosenIds), [store.chosenIds]);
  const rowProps = useRowProps({
    preferences,
    split,
    pathname,
    surface: surfaceOf(route),
    selectedArticleId: store.selectedArticleId,
    selectionMode: store.selectionMode,
    chosen,
    toggleChosen: store.toggleChosen,
  });

  const onBulk = (action: BulkAction) => {
    const targets = items.filter((item) => chosen.has(item.id));
    store.setSelectionMode(false);
    void runBulkAction(action, targets);
  };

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

  const list = (
    <div className="flex h-full min-h-0 min-w-0 flex-col">
      <ListHeader
        route={route}
        title={title}
        subtitle={unread !== null ? `${formatCount(unread)} unread` : null}
        refreshing={store.isRefreshing}
        onRefresh={() => void paging.refresh()}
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
        <ListBody
          ready={ready}
          showsThisQuery={showsThisQuery}
          failed={failed}
          rowsCode={rowsCode}
          empty={EMPTY_STATES[emptyType(route)]}
          invitation={invitation}
          scrollRef={scrollRef}
          rows={{
            layout,
            columns,
            items,
            footer: {
              retrying: paging.retrying,
              loading: store.isLoadingMore,
              canRetry: store.canRetry,
              hasMore: store.hasMore,
              historyCapped,
              onRetry: paging.retry,
            },
            estimateSize,
            rowKey,
            geometryKey,
            onLastVisible,
            virtualizerRef,
            rowProps,
          }}
        />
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
