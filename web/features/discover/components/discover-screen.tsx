"use client";

import { useEffect, useMemo, useRef, useState } from "react";
import { clsx } from "clsx";
import { Screen } from "@/components/frame/page-title";
import { Button } from "@/components/ui/button";
import { DISCOVER_SEARCH_EVENT } from "@/lib/subscribe-link";
import { usePreferences } from "@/lib/api/preferences";
import { useSession } from "@/lib/auth/session";
import { useCatalogList, useCatalogSearch, useCatalogTags, useTopicSection, type CatalogEntry } from "../api/catalog";
import { useDebounced } from "../hooks/use-debounced";
import { useSlashFocus } from "../hooks/use-slash-focus";
import { useSubscribeFlow } from "../hooks/use-subscribe-flow";
import { useTypedAddress } from "../hooks/use-typed-address";
import { initialLanguage, LANGUAGES, matchingLanguages } from "../lib/languages";
import { readDiscoverQuery, withoutOneOffKeys } from "../lib/query";
import { allTopics, FIXED_TOPICS, matchingTopics } from "../lib/topics";
import { EntryDetail, type DetailTarget } from "./entry-detail";
import { EntrySection } from "./entry-card";
import { GoogleNewsEntry } from "./google-news-entry";
import { SearchField } from "./search-field";
import { SubscribePanel } from "./subscribe-panel";

const FIRST_LIMIT = 20;
const MORE_LIMIT = 100;
const SEARCH_DEBOUNCE_MS = 250;

/** /discover: the catalogue by topic and language, search, Google News topics and subscribing by address. */
export function DiscoverScreen() {
  const { data: session } = useSession();
  const { data: preferences } = usePreferences(Boolean(session?.user));
  const [text, setText] = useState("");
  const [searchMode, setSearchMode] = useState(false);
  const [language, setLanguage] = useState<string | null>(null);
  const [tag, setTag] = useState<string | null>(null);
  const [limit, setLimit] = useState(FIRST_LIMIT);
  const [expanded, setExpanded] = useState(false);
  const [detail, setDetail] = useState<DetailTarget | null>(null);
  const [folderId, setFolderId] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const flow = useSubscribeFlow(folderId);
  const { start, reset } = flow;
  useSlashFocus(field);

  // "Add" or Ctrl+E pressed while this screen is shown.
  useEffect(() => {
    const openSearch = () => {
      setSearchMode(true);
      field.current?.focus();
    };
    window.addEventListener(DISCOVER_SEARCH_EVENT, openSearch);
    return () => window.removeEventListener(DISCOVER_SEARCH_EVENT, openSearch);
  }, []);

  // The query keys are read once; the one-off ones then leave the address bar.
  useEffect(() => {
    const request = readDiscoverQuery(window.location.search);
    setLanguage(initialLanguage(navigator.language));
    setFolderId(request.folderId);
    if (request.search) {
      setSearchMode(true);
      field.current?.focus();
    }
    if (request.outlet) setDetail({ kind: "outlet", id: request.outlet });
    else if (request.podcast) setDetail({ kind: "podcast", id: request.podcast });
    const rest = withoutOneOffKeys(window.location.pathname, window.location.search, window.location.hash);
    if (rest !== null) window.history.replaceState(window.history.state, "", rest);
    if (request.url) void start(request.url, request.folderId);
  }, [start]);

  const { address, startTyped } = useTypedAddress(text, start, reset);

  const words = useDebounced(address ? "" : text.trim(), SEARCH_DEBOUNCE_MS);
  const searching = searchMode && !address && Boolean(words || tag || language);
  const search = useCatalogSearch(searching ? { q: words, language, tag, limit } : null);
  const tags = useCatalogTags();
  const topics = useMemo(() => allTopics(tags.data?.data), [tags.data]);
  const topicName = (slug: string) => topics.find((t) => t.slug === slug)?.name ?? slug;

  const changeText = (value: string) => {
    setText(value);
    setLimit(FIRST_LIMIT);
    setExpanded(false);
    if (value.trim()) setSearchMode(true);
  };
  const chooseTopic = (slug: string | null) => {
    setTag(slug);
    setLimit(FIRST_LIMIT);
    setExpanded(false);
    setSearchMode(true);
  };
  const chooseLanguage = (code: string | null) => {
    setLanguage(code);
    setLimit(FIRST_LIMIT);
    setExpanded(false);
  };
  const exitSearch = () => {
    setSearchMode(false);
    setText("");
    setTag(null);
    setLimit(FIRST_LIMIT);
    setExpanded(false);
  };
  const open = (entry: CatalogEntry) => setDetail({ kind: entry.type, id: entry.id, entry });
  const followTopic = (feedAddress: string) => void start(feedAddress);

  return (
    <Screen
      title="Discover"
      actions={
        searchMode ? (
          <Button variant="secondary" onClick={exitSearch}>
            Exit search
          </Button>
        ) : undefined
      }
    >
      <div className="mb-4">
        <SearchField
          ref={field}
          label="Search or paste a feed URL"
          placeholder="Search or paste a feed URL"
          value={text}
          onChange={(event) => changeText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && address) startTyped(address);
          }}
        />
      </div>
      <Filters
        topics={searchMode ? topics : FIXED_TOPICS}
        tag={tag}
        language={language}
        onTopic={chooseTopic}
        onLanguage={chooseLanguage}
      />
      <div className="mb-6 empty:hidden">
        <SubscribePanel flow={flow} />
      </div>
      {searchMode ? (
        <SearchResults
          text={address ? "" : words}
          topics={topics}
          searching={searching}
          search={search}
          limit={limit}
          expanded={expanded}
          onMore={() => {
            setLimit(MORE_LIMIT);
            setExpanded(true);
          }}
          onTopic={chooseTopic}
          onLanguage={chooseLanguage}
          onOpen={open}
        />
      ) : (
        <Browse onOpen={open} />
      )}
      {!address && (
        <GoogleNewsEntry
          topic={text}
          language={preferences?.resolved_language}
          country={preferences?.country}
          onSubscribe={followTopic}
        />
      )}
      <EntryDetail target={detail} folderId={folderId} topicName={topicName} onClose={() => setDetail(null)} />
    </Screen>
  );
}

/** The topic buttons (pressing the chosen one again drops it) and the language. */
function Filters({
  topics,
  tag,
  language,
  onTopic,
  onLanguage,
}: {
  topics: readonly { slug: string; name: string }[];
  tag: string | null;
  language: string | null;
  onTopic(slug: string | null): void;
  onLanguage(code: string | null): void;
}) {
  return (
    <div className="mb-6 flex flex-wrap items-center gap-2">
      <div role="group" aria-label="Topics" className="flex flex-wrap gap-2">
        {topics.map((topic) => (
          <TopicButton
            key={topic.slug}
            name={topic.name}
            pressed={tag === topic.slug}
            onClick={() => onTopic(tag === topic.slug ? null : topic.slug)}
          />
        ))}
      </div>
      <label className="ml-auto flex items-center gap-2 text-sm text-muted">
        Language
        <select
          value={language ?? ""}
          onChange={(event) => onLanguage(event.target.value || null)}
          className="rounded-lg border border-line bg-raised px-2 py-1.5 text-sm text-ink focus:border-accent focus:outline-none"
        >
          <option value="">Any language</option>
          {LANGUAGES.map((l) => (
            <option key={l.code} value={l.code}>
              {l.name}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}

function TopicButton({ name, pressed, onClick }: { name: string; pressed: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      onClick={onClick}
      className={clsx(
        "rounded-full border px-3 py-1 text-sm transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent",
        pressed ? "border-accent bg-accent text-accent-ink" : "border-line bg-raised text-ink hover:bg-surface",
      )}
    >
      {name}
    </button>
  );
}

function SearchResults({
  text,
  topics,
  searching,
  search,
  limit,
  expanded,
  onMore,
  onTopic,
  onLanguage,
  onOpen,
}: {
  text: string;
  topics: { slug: string; name: string }[];
  searching: boolean;
  search: ReturnType<typeof useCatalogSearch>;
  limit: number;
  expanded: boolean;
  onMore(): void;
  onTopic(slug: string): void;
  onLanguage(code: string): void;
  onOpen(entry: CatalogEntry): void;
}) {
  const topicHints = matchingTopics(topics, text);
  const languageHints = matchingLanguages(text);
  const held = search.data?.data ?? [];
  const shown = expanded ? held : held.slice(0, FIRST_LIMIT);
  const canShowMore = (limit < MORE_LIMIT && Boolean(search.data?.pagination?.has_more)) || held.length > shown.length;
  const outlets = shown.filter((e) => e.type === "outlet");
  const podcasts = shown.filter((e) => e.type === "podcast");
  if (!searching)
    return <p className="mb-8 text-sm text-muted">Type to search the catalogue, or choose a topic or a language.</p>;
  return (
    <div className="mb-8" aria-busy={search.isLoading}>
      {(topicHints.length > 0 || languageHints.length > 0) && (
        <div className="mb-4 flex flex-wrap gap-2" aria-label="Suggestions" role="group">
          {topicHints.map((t) => (
            <Button key={t.slug} variant="secondary" className="!px-3 !py-1" onClick={() => onTopic(t.slug)}>
              Topic: {t.name}
            </Button>
          ))}
          {languageHints.map((l) => (
            <Button key={l.code} variant="secondary" className="!px-3 !py-1" onClick={() => onLanguage(l.code)}>
              Language: {l.name}
            </Button>
          ))}
        </div>
      )}
      {search.error && !search.data ? (
        <p role="alert" className="text-sm text-danger">
          {search.error instanceof Error && search.error.message ? search.error.message : "Search failed"}
        </p>
      ) : search.isLoading && !search.data ? (
        <p className="text-sm text-muted">Searching...</p>
      ) : held.length === 0 ? (
        <div className="rounded-xl border border-dashed border-line p-6 text-center">
          <p className="font-medium text-ink">No results found</p>
          <p className="mt-1 text-sm text-muted">Try different keywords, or paste a feed URL</p>
        </div>
      ) : (
        <>
          {outlets.length > 0 && (
            <EntrySection title="Outlets" entries={outlets} isLoading={false} failed={false} onOpen={onOpen} />
          )}
          {podcasts.length > 0 && (
            <EntrySection title="Podcasts" entries={podcasts} isLoading={false} failed={false} onOpen={onOpen} />
          )}
          {canShowMore && (
            <Button variant="secondary" onClick={onMore} disabled={search.isValidating}>
              Show more
            </Button>
          )}
        </>
      )}
    </div>
  );
}

function Browse({ onOpen }: { onOpen(entry: CatalogEntry): void }) {
  const outlets = useCatalogList("outlets");
  const podcasts = useCatalogList("podcasts");
  return (
    <>
      <EntrySection
        title="Outlets"
        entries={outlets.data?.data}
        isLoading={outlets.isLoading}
        failed={Boolean(outlets.error)}
        empty="No outlets right now"
        onOpen={onOpen}
      />
      <EntrySection
        title="Podcasts"
        entries={podcasts.data?.data}
        isLoading={podcasts.isLoading}
        failed={Boolean(podcasts.error)}
        empty="No podcasts right now"
        onOpen={onOpen}
      />
      {FIXED_TOPICS.map((topic) => (
        <TopicSection key={topic.slug} slug={topic.slug} name={topic.name} onOpen={onOpen} />
      ))}
    </>
  );
}

function TopicSection({ slug, name, onOpen }: { slug: string; name: string; onOpen(entry: CatalogEntry): void }) {
  const section = useTopicSection(slug);
  const entries = section.data?.data;
  if (entries && entries.length === 0) return null;
  return (
    <EntrySection
      title={name}
      entries={entries}
      isLoading={section.isLoading}
      failed={Boolean(section.error)}
      onOpen={onOpen}
    />
  );
}
