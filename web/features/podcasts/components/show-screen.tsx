"use client";

// One show: its header (play the latest episode, its own speed, alerts,
// unsubscribe, mark all played or unplayed) and its episodes, filtered,
// sorted and searched.

import { useState } from "react";
import { useRouter } from "next/navigation";
import { Bell, BellOff, Play, Podcast, Search } from "lucide-react";
import { clsx } from "clsx";
import { Screen } from "@/components/frame/page-title";
import { ActionMenu } from "@/components/ui/action-menu";
import { Artwork } from "@/components/ui/artwork";
import { Button } from "@/components/ui/button";
import { useSettled } from "@/components/ui/picker";
import { api } from "@/lib/api/client";
import type { ItemPage, Subscription } from "@/lib/api/records";
import { reloadSidebar } from "@/lib/api/sidebar";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { useRouteId } from "@/lib/use-route-id";
import { SPEEDS, entryFromItem, speedLabel, usePlayerStore } from "@/features/player";
import { markAllRead, markAllUnread, toggleAlerts } from "@/features/sidebar";
import { setShowSpeed, unsubscribeShow } from "../api/episodes";
import {
  EPISODE_FILTERS,
  EPISODE_SORTS,
  SEARCH_DELAY_MS,
  emptyText,
  episodeQuery,
  useEpisodeFilter,
  type EpisodeScope,
  type EpisodeSort,
} from "../lib/episodes";
import { ConfirmDialog } from "@/components/ui/confirm-dialog";
import { EpisodeList } from "./episode-list";

async function playLatest(show: Subscription) {
  const page = await api
    .get<ItemPage>("/items", { item_type: "episode", subscription_ids: show.id, order_by: "newest", limit: 10 })
    .catch(() => null);
  const latest = page?.data.find((item) => item.audio_url);
  if (latest) usePlayerStore.getState().play(entryFromItem(latest));
}

function SpeedMenu({ show }: { show: Subscription }) {
  const value = show.playback_speed ? String(show.playback_speed) : "";
  return (
    <label className="inline-flex items-center gap-2 text-sm text-muted">
      Speed
      <select
        value={value}
        onChange={(event) => {
          const chosen = event.currentTarget.value;
          void setShowSpeed(show, chosen === "" ? null : Number(chosen));
        }}
        className="rounded-lg border border-line bg-raised px-2 py-1.5 text-ink focus-visible:outline-2 focus-visible:outline-accent"
      >
        <option value="">Use global default</option>
        {SPEEDS.map((speed) => (
          <option key={speed} value={String(speed)}>
            {speedLabel(speed)}
          </option>
        ))}
      </select>
    </label>
  );
}

type Pending = "unsubscribe" | "played" | "unplayed" | null;

function ShowHeader({ show }: { show: Subscription }) {
  const router = useRouter();
  const [pending, setPending] = useState<Pending>(null);
  const ctx = { reloadSidebar };
  const confirmations = {
    unsubscribe: {
      title: "Unsubscribe?",
      description: `This will unsubscribe from ${show.title}`,
      confirm: "Unsubscribe",
      run: async () => {
        const outcome = await unsubscribeShow(show);
        if (outcome.ok) router.push("/podcasts");
      },
    },
    played: {
      title: "Mark all as played?",
      description: `Every episode of ${show.title} will be marked as played.`,
      confirm: "Mark all as played",
      run: () => markAllRead({ kind: "feed", feed: show }, ctx),
    },
    unplayed: {
      title: "Mark all as unplayed?",
      description: `Every episode of ${show.title} will be marked as unplayed.`,
      confirm: "Mark all as unplayed",
      run: () => markAllUnread({ kind: "feed", feed: show }, ctx),
    },
  };
  const question = pending ? confirmations[pending] : null;
  return (
    <header className="mb-6 flex flex-col gap-4 sm:flex-row sm:items-end">
      <Artwork
        address={show.avatar_url}
        size={144}
        className="size-36 rounded-2xl shadow"
        placeholder={<Podcast className="size-14 text-muted" />}
      />
      <div className="flex min-w-0 flex-1 flex-col gap-3">
        {show.artist && <p className="text-sm text-muted">{show.artist}</p>}
        <div className="flex flex-wrap items-center gap-3">
          <Button aria-label="Play latest episode" onClick={() => void playLatest(show)}>
            <Play className="size-4" aria-hidden /> Play latest
          </Button>
          <SpeedMenu show={show} />
          <Button variant="secondary" onClick={() => void toggleAlerts(show, ctx)}>
            {show.notify_on_new ? <BellOff className="size-4" aria-hidden /> : <Bell className="size-4" aria-hidden />}
            {show.notify_on_new ? "Disable alerts" : "Enable alerts"}
          </Button>
          <ActionMenu
            label="Show actions"
            groups={[
              [
                { id: "played", label: "Mark all as played", onSelect: () => setPending("played") },
                { id: "unplayed", label: "Mark all as unplayed", onSelect: () => setPending("unplayed") },
              ],
              [{ id: "unsubscribe", label: "Unsubscribe", danger: true, onSelect: () => setPending("unsubscribe") }],
            ]}
          />
        </div>
      </div>
      {question && (
        <ConfirmDialog
          open
          onOpenChange={(open) => !open && setPending(null)}
          title={question.title}
          description={question.description}
          confirm={question.confirm}
          onConfirm={() => {
            setPending(null);
            void question.run();
          }}
        />
      )}
    </header>
  );
}

function EpisodeControls({
  sort,
  onSort,
  search,
  onSearch,
}: {
  sort: EpisodeSort;
  onSort(sort: EpisodeSort): void;
  search: string;
  onSearch(text: string): void;
}) {
  const filter = useEpisodeFilter((s) => s.filter);
  const setFilter = useEpisodeFilter((s) => s.setFilter);
  return (
    <div className="mb-2 flex flex-wrap items-center gap-3">
      <div role="radiogroup" aria-label="Episode filter" className="inline-flex rounded-lg border border-line p-0.5">
        {EPISODE_FILTERS.map(([value, label]) => (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={filter === value}
            onClick={() => setFilter(value)}
            className={clsx(
              "rounded-md px-3 py-1 text-sm focus-visible:outline-2 focus-visible:outline-accent",
              filter === value ? "bg-accent text-accent-ink" : "text-ink hover:bg-surface",
            )}
          >
            {label}
          </button>
        ))}
      </div>
      <label className="sr-only" htmlFor="episode-sort">
        Sort episodes
      </label>
      <select
        id="episode-sort"
        value={sort}
        onChange={(event) => onSort(event.currentTarget.value as EpisodeSort)}
        className="rounded-lg border border-line bg-raised px-2 py-1.5 text-sm text-ink focus-visible:outline-2 focus-visible:outline-accent"
      >
        {EPISODE_SORTS.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
      <div className="relative min-w-48 flex-1">
        <Search
          className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 text-muted"
          aria-hidden
        />
        <input
          type="search"
          aria-label="Search episodes"
          placeholder="Search episodes..."
          value={search}
          onChange={(event) => onSearch(event.currentTarget.value)}
          className="w-full rounded-lg border border-line bg-raised py-1.5 pl-8 pr-2 text-sm text-ink placeholder:text-muted focus-visible:outline-2 focus-visible:outline-accent"
        />
      </div>
    </div>
  );
}

export function ShowScreen() {
  const id = useRouteId();
  const show = useSubscriptionStore((s) => (id ? s.subscriptions[id] : undefined));
  const known = useSubscriptionStore((s) => s.isInitialized);
  const filter = useEpisodeFilter((s) => s.filter);
  const [sort, setSort] = useState<EpisodeSort>("newest");
  const [search, setSearch] = useState("");
  const q = useSettled(search, SEARCH_DELAY_MS);

  if (!id || (!show && !known)) return <Screen title="Podcast" heading="" />;
  if (!show) {
    return (
      <Screen title="Podcast">
        <p className="py-8 text-center text-sm text-muted">Podcast not found.</p>
      </Screen>
    );
  }
  const scope: EpisodeScope = { kind: "show", subscriptionId: show.id, filter, sort, q };
  return (
    <Screen title={show.title || "Podcast"}>
      <ShowHeader show={show} />
      <EpisodeControls sort={sort} onSort={setSort} search={search} onSearch={setSearch} />
      <EpisodeList query={episodeQuery(scope)} empty={emptyText(scope)} label="Episodes" showShow={false} />
    </Screen>
  );
}
