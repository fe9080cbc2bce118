"use client";

// One episode in any list: what it is, how far it was heard, play/pause, and
// its actions (queue, played, saved) in a menu that right-click opens too.
// The show notes expand in place.

import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { clsx } from "clsx";
import { Check, Pause, Play } from "lucide-react";
import { ActionMenu, type ActionMenuEntry } from "@/components/ui/action-menu";
import type { Item } from "@/lib/api/records";
import { Artwork } from "@/components/ui/artwork";
import { sanitizeHtml } from "@/lib/sanitize";
import {
  addToQueue,
  durationLabel,
  entryFromItem,
  playNext,
  removeFromQueue,
  resumeLabel,
  usePlayerStore,
  useQueue,
} from "@/features/player";
import { markPlayed, toggleSaved } from "../api/episodes";

function ShowNotes({ item }: { item: Item }) {
  const [open, setOpen] = useState(false);
  const [clipped, setClipped] = useState(false);
  const box = useRef<HTMLDivElement | null>(null);
  const html = useMemo(
    () => sanitizeHtml(item.summary || item.content || "", { baseUrl: item.canonical_url }),
    [item.summary, item.content, item.canonical_url],
  );
  // "Show more" only when the two collapsed lines hide something.
  useLayoutEffect(() => {
    const notes = box.current;
    if (notes && !open) setClipped(notes.scrollHeight > notes.clientHeight + 1);
  }, [html, open]);
  const notesId = `notes-${item.id}`;
  if (html.trim() === "") return <p className="text-xs text-muted">No show notes.</p>;
  return (
    <div className="flex flex-col items-start gap-1">
      <div
        ref={box}
        id={notesId}
        data-remote-content
        className={clsx("text-sm text-muted [&_a]:text-accent [&_a]:underline", !open && "line-clamp-2")}
        dangerouslySetInnerHTML={{ __html: html }}
      />
      {(clipped || open) && (
        <button
          type="button"
          aria-expanded={open}
          aria-controls={notesId}
          onClick={() => setOpen((value) => !value)}
          className="text-xs font-medium text-accent hover:underline focus-visible:outline-2 focus-visible:outline-accent"
        >
          {open ? "Show less" : "Show more"}
        </button>
      )}
    </div>
  );
}

function PlayButton({ item }: { item: Item }) {
  const holds = usePlayerStore((s) => s.episode?.itemId === item.id);
  const playing = usePlayerStore((s) => s.episode?.itemId === item.id && s.isPlaying);
  if (!item.audio_url) return <span className="w-20 shrink-0 text-xs text-muted">No audio available</span>;
  const label = playing ? "Pause episode" : "Play episode";
  const Icon = playing ? Pause : Play;
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={() => {
        const player = usePlayerStore.getState();
        if (holds) player.togglePlay();
        else player.play(entryFromItem(item));
      }}
      className="inline-flex size-10 shrink-0 items-center justify-center rounded-full bg-accent text-accent-ink hover:opacity-90 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
    >
      <Icon className="size-5" aria-hidden />
    </button>
  );
}

function EpisodeMenu({ item, open, onOpenChange }: { item: Item; open: boolean; onOpenChange(open: boolean): void }) {
  const { data: queue } = useQueue();
  const queued = queue?.data.some((entry) => entry.item_id === item.id) ?? false;
  const noAudio = !item.audio_url;
  const groups: ActionMenuEntry[][] = [
    [
      { id: "next", label: "Play next", disabled: noAudio, onSelect: () => void playNext(item.id) },
      queued
        ? { id: "queue", label: "Remove from queue", onSelect: () => void removeFromQueue(item.id) }
        : { id: "queue", label: "Add to queue", disabled: noAudio, onSelect: () => void addToQueue(item.id) },
    ],
    [
      {
        id: "played",
        label: item.is_read ? "Mark as unplayed" : "Mark as played",
        onSelect: () => void markPlayed(item, !item.is_read),
      },
      { id: "saved", label: item.is_saved ? "Unsave" : "Save", onSelect: () => void toggleSaved(item) },
    ],
  ];
  return (
    <ActionMenu
      label={`Episode actions: ${item.title || "Untitled episode"}`}
      groups={groups}
      open={open}
      onOpenChange={onOpenChange}
    />
  );
}

/** "Ep. 12", "Explicit", the length or how much is left, "Played". */
function EpisodeFacts({ item }: { item: Item }) {
  const resume = item.is_read ? null : resumeLabel(item.playback_position, item.duration_seconds);
  const facts = [
    typeof item.episode_number === "number" ? `Ep. ${item.episode_number}` : null,
    resume ?? durationLabel(item.duration_seconds),
  ].filter((fact): fact is string => Boolean(fact));
  return (
    <div className="flex flex-wrap items-center gap-x-2 gap-y-1 text-xs text-muted">
      {facts.map((fact) => (
        <span key={fact} className={clsx(fact.startsWith("Resume") && "font-medium text-accent")}>
          {fact}
        </span>
      ))}
      {item.explicit && (
        <span className="rounded border border-line px-1 text-[0.65rem] font-semibold uppercase">Explicit</span>
      )}
      {item.is_read && (
        <span className="inline-flex items-center gap-0.5">
          <Check className="size-3" aria-hidden />
          Played
        </span>
      )}
    </div>
  );
}

export function EpisodeRow({ item, showShow = true }: { item: Item; showShow?: boolean }) {
  const [menuOpen, setMenuOpen] = useState(false);
  const show = item.feeds?.[0]?.title;
  return (
    <li
      className="flex gap-3 border-b border-line py-3 last:border-b-0"
      onContextMenu={(event) => {
        event.preventDefault();
        setMenuOpen(true);
      }}
    >
      <Artwork
        address={item.artwork_url ?? item.media_url ?? item.feeds?.[0]?.avatar_url}
        size={56}
        className="size-14 shrink-0 rounded-lg"
      />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <h3 className={clsx("text-sm font-medium", item.is_read ? "text-muted" : "text-ink")}>
          {item.title || "Untitled episode"}
        </h3>
        {showShow && show && <span className="truncate text-xs text-muted">{show}</span>}
        <EpisodeFacts item={item} />
        <ShowNotes item={item} />
      </div>
      <div className="flex shrink-0 items-start gap-1">
        <PlayButton item={item} />
        <EpisodeMenu item={item} open={menuOpen} onOpenChange={setMenuOpen} />
      </div>
    </li>
  );
}
