"use client";

// The palette itself: the global search's field, tabs and results in a
// dialog, worked with the keyboard (arrows choose, Enter opens, Tab reaches
// the tabs).

import { useState, type KeyboardEvent } from "react";
import { usePathname, useRouter } from "next/navigation";
import { Command } from "cmdk";
import { Tabs } from "radix-ui";
import { Loader2, Search as SearchIcon, SearchX } from "lucide-react";
import { Dialog } from "@/components/ui/dialog";
import { isSplitRoute } from "@/components/frame/navigation";
import { useSession } from "@/lib/auth/session";
import { usePreferences } from "@/lib/api/preferences";
import { markOpenedRead, useArticleStore, useSplitLayout } from "@/features/articles";
import {
  EMPTY_TEXT,
  NO_RESULTS,
  ResultContent,
  SEARCH_TABS,
  SearchState,
  SearchTabList,
  openSavedSearch,
  failureText,
  resultKey,
  sectionsOf,
  tabById,
  useAppliedText,
  useSearchResults,
  type SearchResult,
  type SearchTabId,
} from "@/features/search";
import { paletteAction } from "../lib/choose";

function useSplitActive(): boolean {
  const pathname = usePathname() ?? "/";
  const { data: session } = useSession();
  const { data: preferences } = usePreferences(Boolean(session?.user));
  const split = useSplitLayout(preferences?.app_layout);
  return split && isSplitRoute(pathname);
}

const ITEM =
  "flex cursor-pointer items-center gap-3 rounded-lg px-3 py-2 data-[selected=true]:bg-accent/10 data-[selected=true]:outline-2 data-[selected=true]:outline-accent";

export default function PaletteDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Command Palette"
      description="Search for a command to run..."
      hideDescription
      size="lg"
      sheet
      className="sm:top-[12vh] sm:translate-y-0"
    >
      {/* A closed palette forgets its text: the next one starts empty. */}
      {open && <Palette close={() => onOpenChange(false)} />}
    </Dialog>
  );
}

function Palette({ close }: { close(): void }) {
  const router = useRouter();
  const splitActive = useSplitActive();
  const [text, setText] = useState("");
  const [tabId, setTabId] = useState<SearchTabId>("all");
  const applied = useAppliedText(text);
  const tab = tabById(tabId);
  const search = useSearchResults(tab, applied);

  const choose = (result: SearchResult) => {
    const action = paletteAction(result, splitActive);
    close();
    if (action.kind === "navigate") router.push(action.href);
    else if (action.kind === "select-article") {
      useArticleStore.getState().selectArticle(action.result.data.id);
      markOpenedRead(action.result.data);
    } else void openSavedSearch(action.search, router);
  };

  const item = (result: SearchResult) => (
    <Command.Item key={resultKey(result)} value={resultKey(result)} onSelect={() => choose(result)} className={ITEM}>
      <ResultContent result={result} query={applied} />
    </Command.Item>
  );

  // A state (before, during and after an empty search) is not an option of the result list: it
  // stands beside the list, which then has no child at all.
  let state = null;
  if (!search.active) state = <SearchState icon={<SearchIcon className="size-7" aria-hidden />} {...EMPTY_TEXT} />;
  else if (search.error && search.results.length === 0)
    state = <SearchState icon={<SearchX className="size-7" aria-hidden />} title={failureText(search.error)} />;
  else if (search.results.length === 0)
    state = search.loading ? (
      <SearchState icon={<Loader2 className="size-7 animate-spin" aria-hidden />} title="Searching..." />
    ) : (
      <SearchState icon={<SearchX className="size-7" aria-hidden />} {...NO_RESULTS} />
    );
  let body = null;
  if (!state && tabId === "all")
    body = sectionsOf(search.results).map((section) => (
      <Command.Group
        key={section.title}
        heading={section.title}
        className="[&_[cmdk-group-heading]]:px-3 [&_[cmdk-group-heading]]:pb-1 [&_[cmdk-group-heading]]:pt-2 [&_[cmdk-group-heading]]:text-xs [&_[cmdk-group-heading]]:font-semibold [&_[cmdk-group-heading]]:uppercase [&_[cmdk-group-heading]]:tracking-wide [&_[cmdk-group-heading]]:text-muted"
      >
        {section.results.map(item)}
      </Command.Group>
    ));
  else if (!state) body = search.results.map(item);

  return (
    // The service ranks the results: the palette shows them as they come.
    <Command shouldFilter={false} loop vimBindings={false} label="Command Palette" className="flex flex-col gap-3">
      <div className="relative">
        <SearchIcon
          className="pointer-events-none absolute left-3 top-1/2 size-5 -translate-y-1/2 text-muted"
          aria-hidden
        />
        <Command.Input
          value={text}
          onValueChange={setText}
          placeholder="Start typing to search..."
          aria-label="Start typing to search..."
          maxLength={500}
          autoFocus
          className="block w-full rounded-xl border border-line bg-canvas py-3 pl-11 pr-4 text-base text-ink placeholder:text-muted focus:border-accent focus:outline-none"
        />
      </div>
      <Tabs.Root value={tabId} onValueChange={(value) => setTabId(tabById(value).id)}>
        {/* The tabs' own keys (arrows, Enter) stay with the tabs, not the result list. */}
        <div onKeyDown={(event: KeyboardEvent) => event.stopPropagation()}>
          <SearchTabList />
        </div>
        {SEARCH_TABS.map((entry) => (
          <Tabs.Content key={entry.id} value={entry.id} className="focus-visible:outline-none" tabIndex={-1}>
            {entry.id === tabId && (
              <Command.List className="max-h-[min(24rem,55dvh)] overflow-y-auto pt-2" aria-busy={search.loading}>
                {body}
                {!state && search.hasMore && (
                  <Command.Item
                    value="show-more"
                    onSelect={search.showMore}
                    className={`${ITEM} justify-center text-sm text-accent`}
                  >
                    {search.loadingMore ? "Loading..." : "Show more"}
                  </Command.Item>
                )}
              </Command.List>
            )}
            {entry.id === tabId && state}
          </Tabs.Content>
        ))}
      </Tabs.Root>
    </Command>
  );
}
