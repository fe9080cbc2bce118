// Every change to the service is shown at once and taken back when the
// service refuses it. A change is: apply it to the page's stores and caches
// (each step handing back its own undo), send the request, then either
// confirm with a toast or undo every step, newest first, and name the
// failure in a toast.

import { toast } from "@/lib/toast";

export type Undo = () => void;

export interface OptimisticChange<R> {
  /** Changes stores and caches; returns what takes the change back. */
  apply?: () => Undo | Undo[] | void;
  send: () => Promise<R>;
  /** Toast after success; a function may decide to show none. */
  success?: string | ((result: R) => string | null | undefined);
  /** Toast after failure: a fixed text, or one made from the error. */
  failure: string | ((error: unknown) => string);
  onSuccess?: (result: R) => void;
  /** After the undo, e.g. to reload what the service really holds. */
  onFailure?: (error: unknown) => void;
}

export type OptimisticOutcome<R> = { ok: true; result: R } | { ok: false; error: unknown };

export interface Notifier {
  success(message: string): void;
  error(message: string): void;
}

const toastNotifier: Notifier = {
  success: (message) => toast.success(message),
  error: (message) => toast.error(message),
};

function undoAll(undos: Undo[]): void {
  for (const undo of [...undos].reverse()) {
    try {
      undo();
    } catch (error) {
      // One failed undo must not keep the others from running.
      console.error("optimistic undo failed", error);
    }
  }
}

export async function runOptimistic<R>(
  change: OptimisticChange<R>,
  notify: Notifier = toastNotifier,
): Promise<OptimisticOutcome<R>> {
  const undos: Undo[] = [];
  try {
    const applied = change.apply?.();
    if (typeof applied === "function") undos.push(applied);
    else if (Array.isArray(applied)) undos.push(...applied);
    const result = await change.send();
    const message = typeof change.success === "function" ? change.success(result) : change.success;
    if (message) notify.success(message);
    change.onSuccess?.(result);
    return { ok: true, result };
  } catch (error) {
    undoAll(undos);
    notify.error(typeof change.failure === "function" ? change.failure(error) : change.failure);
    change.onFailure?.(error);
    return { ok: false, error };
  }
}

/** The text of an error from the service, or the fallback. */
export function errorText(fallback: string): (error: unknown) => string {
  return (error) => (error instanceof Error && error.message ? error.message : fallback);
}
