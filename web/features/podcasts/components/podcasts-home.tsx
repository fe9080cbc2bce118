"use client";

// "Podcasts": what to continue, the latest unplayed episodes, the shows, the
// queue and the saved episodes; an invitation when there is no show yet.

import type { ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { Podcast } from "lucide-react";
import { Screen } from "@/components/frame/page-title";
import { AppLink as Link } from "@/components/ui/app-link";
import type { Subscription } from "@/lib/api/records";
import { Artwork } from "@/components/ui/artwork";
import { isPodcast, useSubscriptionStore } from "@/lib/stores/subscriptions";
import { UpNextList } from "@/features/player";
import { useItemList } from "../api/episodes";
import { SAVED_EMPTY_TEXT } from "../lib/episodes";
import { EpisodePlaceholders } from "./episode-placeholders";
import { Episodes } from "./episodes";
import { NarrationRow } from "./narration-row";

const CONTINUE_EPISODES = { item_type: "episode", in_progress: true, order_by: "recently_played", limit: 5 };
const CONTINUE_ARTICLES = { item_type: "article", in_progress: true, order_by: "recently_played", limit: 5 };
const LATEST = { item_type: "episode", is_read: "unread", order_by: "newest", limit: 10 };
const SAVED = { item_type: "episode", is_saved: "true", order_by: "saved", limit: 5 };

const linkClass =
  "text-sm font-medium text-accent hover:underline focus-visible:outline-2 focus-visible:outline-accent";

// The full player is also reached from here, whatever the width.
const NOW_PLAYING_LINK = (
  <Link href="/now-playing" className={linkClass}>
    Now Playing
  </Link>
);

function Section({ title, action, children }: { title: string; action?: ReactNode; children: ReactNode }) {
  const id = `section-${title.toLowerCase().replace(/[^a-z]+/g, "-")}`;
  return (
    <section aria-labelledby={id} className="mb-10">
      <div className="mb-2 flex items-center justify-between gap-4">
        <h2 id={id} className="text-lg font-semibold text-ink">
          {title}
        </h2>
        {action}
      </div>
      {children}
    </section>
  );
}

function ContinueListening() {
  const episodes = useItemList(CONTINUE_EPISODES);
  const articles = useItemList(CONTINUE_ARTICLES);
  const loading = episodes.isLoading || articles.isLoading;
  const episodeItems = episodes.data?.data ?? [];
  const articleItems = articles.data?.data ?? [];
  if (!loading && episodeItems.length === 0 && articleItems.length === 0) {
    return <p className="text-sm text-muted">Episodes you have started will wait for you here.</p>;
  }
  return (
    <Episodes items={loading ? undefined : episodeItems} loadingRows={2} label="Continue listening">
      {articleItems.map((item) => (
        <NarrationRow key={item.id} item={item} />
      ))}
    </Episodes>
  );
}

function ShortList({
  query,
  label,
  empty,
}: {
  query: Record<string, string | number | boolean>;
  label: string;
  empty: string;
}) {
  const { data, isLoading } = useItemList(query);
  const items = data?.data ?? [];
  if (!isLoading && items.length === 0) return <p className="text-sm text-muted">{empty}</p>;
  return <Episodes items={isLoading ? undefined : items} loadingRows={3} label={label} />;
}

function ShowCard({ show }: { show: Subscription }) {
  return (
    <li>
      <Link
        href={`/podcasts/${show.id}`}
        className="group flex flex-col gap-2 rounded-xl p-1 focus-visible:outline-2 focus-visible:outline-accent"
      >
        <Artwork
          address={show.avatar_url}
          size={160}
          className="aspect-square w-full rounded-xl shadow-sm group-hover:opacity-90"
          placeholder={<Podcast className="size-10 text-muted" />}
        />
        <span className="line-clamp-2 text-sm font-medium text-ink">{show.title}</span>
        {show.unread_count > 0 && <span className="text-xs text-muted">{show.unread_count} unplayed</span>}
      </Link>
    </li>
  );
}

function usePodcastShows() {
  return useSubscriptionStore(
    useShallow((s) =>
      Object.values(s.subscriptions)
        .filter(isPodcast)
        .sort((a, b) => a.title.localeCompare(b.title)),
    ),
  );
}

function Invitation() {
  return (
    <div className="flex flex-col items-center gap-3 py-16 text-center">
      <Podcast className="size-12 text-muted" aria-hidden />
      <h2 className="text-lg font-semibold text-ink">Add your first podcast</h2>
      <p className="text-sm text-muted">Subscribe to shows to see new episodes here.</p>
      <Link
        href="/discover?source=podcast"
        className="mt-2 rounded-lg bg-accent px-4 py-2 text-sm font-medium text-accent-ink focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
      >
        Discover podcasts
      </Link>
    </div>
  );
}

export function PodcastsHome() {
  const shows = usePodcastShows();
  const known = useSubscriptionStore((s) => s.isInitialized);
  if (!known) {
    return (
      <Screen title="Podcasts" actions={NOW_PLAYING_LINK}>
        <EpisodePlaceholders />
      </Screen>
    );
  }
  if (shows.length === 0) {
    return (
      <Screen title="Podcasts" actions={NOW_PLAYING_LINK}>
        <Invitation />
      </Screen>
    );
  }
  return (
    <Screen title="Podcasts" actions={NOW_PLAYING_LINK}>
      <Section title="Continue listening">
        <ContinueListening />
      </Section>
      <Section title="Latest">
        <ShortList query={LATEST} label="Latest episodes" empty="You're all caught up." />
      </Section>
      <Section title="Your shows">
        <ul className="grid grid-cols-2 gap-4 sm:grid-cols-3 lg:grid-cols-5">
          {shows.map((show) => (
            <ShowCard key={show.id} show={show} />
          ))}
        </ul>
      </Section>
      <Section title="Up Next queue">
        <UpNextList />
      </Section>
      <Section
        title="Saved episodes"
        action={
          <Link href="/podcasts/saved" className={linkClass}>
            See all
          </Link>
        }
      >
        <ShortList query={SAVED} label="Saved episodes" empty={SAVED_EMPTY_TEXT} />
      </Section>
    </Screen>
  );
}
