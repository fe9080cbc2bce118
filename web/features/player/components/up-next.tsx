"use client";

// The "Up Next" queue: play an entry, move it up or down (buttons, so the
// keyboard can do it too), remove it, clear the queue. A narration that is
// still being made or failed says so; a failed one can be asked for again.

import { useState } from "react";
import { clsx } from "clsx";
import { ArrowDown, ArrowUp, ListMusic, Play, X, type LucideIcon } from "lucide-react";
import type { QueueEntry } from "@/lib/api/records";
import { EntryArtwork } from "./entry-artwork";
import { clearQueue, refetchQueue, removeFromQueue, reorderQueue, requestNarration, useQueue } from "../api/queue";
import { entryFromQueue } from "../lib/entry";
import { durationLabel } from "../lib/rules";
import { playQueued } from "../store/actions";

const iconButton =
  "inline-flex size-8 items-center justify-center rounded-lg text-muted hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-accent disabled:opacity-40";

export function moveInOrder(ids: readonly string[], from: number, to: number): string[] {
  const next = [...ids];
  if (from < 0 || from >= next.length || to < 0 || to >= next.length) return next;
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

function NarrationState({ entry }: { entry: QueueEntry }) {
  const [asking, setAsking] = useState(false);
  if (entry.item_type !== "article" || entry.audio_url) return null;
  if (entry.tts_status === "failed" && !asking) {
    return (
      <button
        type="button"
        className="text-left text-xs text-danger underline-offset-2 hover:underline"
        onClick={() => {
          setAsking(true);
          requestNarration(entry.item_id)
            .catch(() => undefined)
            .finally(() => {
              setAsking(false);
              refetchQueue();
            });
        }}
      >
        Generation failed. Tap to retry.
      </button>
    );
  }
  // Not asked for yet: it is made when its turn comes.
  if (entry.tts_status !== "pending" && !asking) return null;
  return <span className="text-xs text-muted">Generating audio…</span>;
}

function QueueRow({ entry, index, ids }: { entry: QueueEntry; index: number; ids: string[] }) {
  const title = entry.title || "Untitled";
  const length = durationLabel(entry.duration_seconds);
  const move = (to: number) => void reorderQueue(moveInOrder(ids, index, to));
  const buttons: { label: string; title: string; Icon: LucideIcon; disabled?: boolean; onClick(): void }[] = [
    {
      label: `Play ${title}`,
      title: "Play",
      Icon: Play,
      disabled: !entry.audio_url,
      onClick: () => void playQueued(entryFromQueue(entry)),
    },
    {
      label: `Move ${title} up`,
      title: "Move up",
      Icon: ArrowUp,
      disabled: index === 0,
      onClick: () => move(index - 1),
    },
    {
      label: `Move ${title} down`,
      title: "Move down",
      Icon: ArrowDown,
      disabled: index === ids.length - 1,
      onClick: () => move(index + 1),
    },
    {
      label: `Remove ${title} from queue`,
      title: "Remove from queue",
      Icon: X,
      onClick: () => void removeFromQueue(entry.item_id),
    },
  ];
  return (
    <li
      className="flex items-center gap-3 rounded-xl px-2 py-2 hover:bg-surface"
      draggable
      onDragStart={(event) => event.dataTransfer.setData("text/x-queue-index", String(index))}
      onDragOver={(event) => event.preventDefault()}
      onDrop={(event) => {
        const from = Number.parseInt(event.dataTransfer.getData("text/x-queue-index"), 10);
        if (Number.isInteger(from) && from !== index) void reorderQueue(moveInOrder(ids, from, index));
      }}
    >
      <EntryArtwork
        artworkUrl={entry.artwork_url}
        subscriptionId={entry.subscription_id}
        size={48}
        className="size-12 shrink-0 rounded-lg"
        placeholder={<ListMusic className="size-5 text-muted" />}
      />
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-sm font-medium text-ink">{title}</span>
        <span className="truncate text-xs text-muted">
          {[entry.subscription_title, length].filter(Boolean).join(" · ")}
        </span>
        <NarrationState entry={entry} />
      </div>
      <div className="flex shrink-0 items-center">
        {buttons.map(({ label, title: hint, Icon, disabled, onClick }) => (
          <button
            key={hint}
            type="button"
            className={iconButton}
            aria-label={label}
            title={hint}
            disabled={disabled}
            onClick={onClick}
          >
            <Icon className="size-4" aria-hidden />
          </button>
        ))}
      </div>
    </li>
  );
}

export function UpNextList({ className, limit }: { className?: string; limit?: number }) {
  const { data, isLoading } = useQueue();
  const entries = data?.data ?? [];
  const ids = entries.map((entry) => entry.item_id);
  const shown = limit ? entries.slice(0, limit) : entries;
  if (isLoading && !data) {
    return (
      <div className={clsx("flex flex-col gap-2", className)} aria-busy="true">
        {[0, 1, 2].map((i) => (
          <div key={i} className="h-16 animate-pulse rounded-xl bg-surface" />
        ))}
      </div>
    );
  }
  if (entries.length === 0) {
    return (
      <p className={clsx("text-sm text-muted", className)}>Your queue is empty. Add episodes with “Add to queue”.</p>
    );
  }
  return (
    <div className={clsx("flex flex-col gap-2", className)}>
      <ol aria-label="Up Next" className="flex flex-col gap-1">
        {shown.map((entry, index) => (
          <QueueRow key={entry.item_id} entry={entry} index={index} ids={ids} />
        ))}
      </ol>
      <button
        type="button"
        onClick={() => void clearQueue()}
        className="self-end rounded-lg px-2 py-1 text-xs text-muted hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-accent"
      >
        Clear queue
      </button>
    </div>
  );
}
