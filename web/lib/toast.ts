// The application's toasts. The toast library (and the toaster that draws
// them) loads the first time a toast is raised, not with every page: most
// visits never show one. Calls made while it loads run in order once it is
// there, and the toaster shows every toast still active when it mounts.

import type { ExternalToast, toast as sonnerToast } from "sonner";

type Sonner = typeof import("sonner");
type Message = Parameters<typeof sonnerToast>[0];
type ToastId = string | number;
type Kind = "success" | "error" | "warning" | "info" | "loading";

let sonner: Sonner | null = null;
let loading: Promise<Sonner> | null = null;
let nextId = 0;
const readyListeners = new Set<() => void>();

function load(): Promise<Sonner> {
  loading ??= import("sonner").then(
    (module) => {
      sonner = module;
      for (const listener of readyListeners) listener();
      return module;
    },
    (error: unknown) => {
      // The toasts waiting for it are lost; the next one tries again.
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** Runs `call` with the library now when it is loaded, otherwise once it is, in call order. */
function withSonner(call: (module: Sonner) => void): void {
  if (sonner) call(sonner);
  else load().then(call, (error: unknown) => console.error("Could not load the toast library:", error));
}

function raise(kind: Kind | null, message: Message, options?: ExternalToast): ToastId {
  // The id is known at once, so that a later update or dismissal can name a
  // toast that the library has not drawn yet.
  const id = options?.id ?? `toast-${++nextId}`;
  withSonner(({ toast: real }) => (kind === null ? real : real[kind])(message, { ...options, id }));
  return id;
}

export const toast = Object.assign((message: Message, options?: ExternalToast) => raise(null, message, options), {
  success: (message: Message, options?: ExternalToast) => raise("success", message, options),
  error: (message: Message, options?: ExternalToast) => raise("error", message, options),
  warning: (message: Message, options?: ExternalToast) => raise("warning", message, options),
  info: (message: Message, options?: ExternalToast) => raise("info", message, options),
  loading: (message: Message, options?: ExternalToast) => raise("loading", message, options),
  /** Closes one toast, or all of them. Before the first toast there is nothing to close. */
  dismiss(id?: ToastId): void {
    if (loading === null) return;
    withSonner(({ toast: real }) => real.dismiss(id));
  },
});

/** The toast library once a toast has loaded it, else null: the toaster mounts only then. */
export function loadedToastLibrary(): Sonner | null {
  return sonner;
}

/** Calls `listener` when the library has loaded. Returns the unsubscription. */
export function onToastLibraryLoaded(listener: () => void): () => void {
  readyListeners.add(listener);
  return () => readyListeners.delete(listener);
}
