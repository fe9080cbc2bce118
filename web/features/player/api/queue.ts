"use client";

// The "Up Next" queue and the player's other requests: progress reports,
// narrations and the show's episodes for autoplay.

import useSWR, { mutate } from "swr";
import { toast } from "@/lib/toast";
import { api } from "@/lib/api/client";
import { ApiError } from "@/lib/api/errors";
import { runOptimistic } from "@/lib/optimistic";
import type { AudioVersion, ItemPage, PlaybackProgress, QueueEntry, QueuePage } from "@/lib/api/records";
import type { ProgressReport } from "../lib/progress";

export const QUEUE_KEY = "/playback-queue";

const itemPath = (id: string) => `/items/${encodeURIComponent(id)}`;
const queuePath = (id: string) => `${QUEUE_KEY}/${encodeURIComponent(id)}`;

/** The queue while signed in, asked for again whenever the window regains focus. */
export function useQueue(signedIn = true) {
  return useSWR<QueuePage>(signedIn ? QUEUE_KEY : null, { revalidateOnFocus: true });
}

export function refetchQueue(): void {
  void mutate(QUEUE_KEY);
}

export async function fetchQueue(): Promise<QueueEntry[]> {
  return (await api.get<QueuePage>(QUEUE_KEY)).data ?? [];
}

function storeQueue(answer: QueuePage | undefined): void {
  if (answer && Array.isArray(answer.data)) void mutate(QUEUE_KEY, answer, { revalidate: false });
  else refetchQueue();
}

/** Adds an item at the end; says whether it is there now. */
export async function addToQueue(itemId: string): Promise<boolean> {
  try {
    storeQueue(await api.post<QueuePage>(QUEUE_KEY, { item_id: itemId }));
    toast.success("Added to queue");
    return true;
  } catch (error) {
    if (error instanceof ApiError && error.status === 409) {
      toast("Already in queue");
      return true;
    }
    toast.error("Failed to add to queue");
    return false;
  }
}

/** Changes the cached queue at once; the answer (or the refetch after a failure) settles it. */
function changeQueueLocally(change: (entries: QueueEntry[]) => QueueEntry[]) {
  return () => {
    let before: QueuePage | undefined;
    void mutate<QueuePage>(
      QUEUE_KEY,
      (current) => {
        before = current;
        return current ? { ...current, data: change(current.data) } : current;
      },
      { revalidate: false },
    );
    return () => void mutate(QUEUE_KEY, before, { revalidate: false });
  };
}

export function removeFromQueue(itemId: string) {
  return runOptimistic({
    apply: changeQueueLocally((entries) => entries.filter((entry) => entry.item_id !== itemId)),
    send: () => api.delete<QueuePage>(queuePath(itemId)),
    failure: "Could not remove the item",
    onSuccess: storeQueue,
    onFailure: refetchQueue,
  });
}

/** Quietly takes a finished item out of the queue. */
export async function dropFromQueue(itemId: string): Promise<void> {
  storeQueue(await api.delete<QueuePage>(queuePath(itemId)));
}

export function reorderQueue(itemIds: string[]) {
  const order = new Map(itemIds.map((id, index) => [id, index]));
  return runOptimistic({
    apply: changeQueueLocally((entries) =>
      [...entries].sort((a, b) => (order.get(a.item_id) ?? 0) - (order.get(b.item_id) ?? 0)),
    ),
    send: () => api.patch<QueuePage>(QUEUE_KEY, { item_ids: itemIds }),
    failure: "Failed to reorder the queue",
    onSuccess: storeQueue,
    onFailure: refetchQueue,
  });
}

export function clearQueue() {
  return runOptimistic({
    apply: changeQueueLocally(() => []),
    send: () => api.delete<QueuePage>(QUEUE_KEY),
    success: "Queue cleared",
    failure: "Failed to clear the queue",
    onSuccess: storeQueue,
    onFailure: refetchQueue,
  });
}

/** Puts an item first in the queue, adding it when it is not queued yet. */
export async function playNext(itemId: string): Promise<void> {
  let entries = (await fetchQueue().catch(() => null)) ?? [];
  if (!entries.some((entry) => entry.item_id === itemId)) {
    if (!(await addToQueue(itemId))) return;
    entries = await fetchQueue().catch(() => entries);
  }
  const rest = entries.map((entry) => entry.item_id).filter((id) => id !== itemId);
  if (rest.length > 0) await reorderQueue([itemId, ...rest]);
}

/** Tells the service a queue entry is being played; it leaves the queue. */
export async function markPlayedFromQueue(itemId: string): Promise<void> {
  storeQueue(await api.post<QueuePage>(`${queuePath(itemId)}/play`));
}

export async function sendProgress(report: ProgressReport): Promise<number> {
  const answer = await api.post<PlaybackProgress>(`${itemPath(report.itemId)}/playback-progress`, {
    position_seconds: report.position,
    ...(report.duration !== null ? { duration_seconds: report.duration } : {}),
    client_timestamp: new Date().toISOString(),
  });
  return answer.playback_position;
}

export function narrationKey(itemId: string): string {
  return `${itemPath(itemId)}/tts`;
}

export function fetchNarration(itemId: string): Promise<AudioVersion> {
  return api.get<AudioVersion>(narrationKey(itemId));
}

export async function requestNarration(itemId: string): Promise<void> {
  const answer = await api.post<AudioVersion>(narrationKey(itemId), {});
  void mutate(narrationKey(itemId), answer, { revalidate: false });
}

export async function newestEpisodes(subscriptionId: string): Promise<ItemPage["data"]> {
  const page = await api.get<ItemPage>("/items", {
    item_type: "episode",
    order_by: "newest",
    subscription_ids: subscriptionId,
    limit: 50,
  });
  return page.data ?? [];
}

/** The most recently played item of a type that was left part way. */
export async function lastInProgress(type: "episode" | "article") {
  const page = await api.get<ItemPage>("/items", {
    item_type: type,
    in_progress: true,
    order_by: "recently_played",
    limit: 1,
  });
  return page.data?.[0] ?? null;
}
