// The alert stream for a page running in a plain browser, where no shell
// queues the events: the service's server-sent events are read directly,
// with the session cookie, and handed on as the same records the shell's
// queue holds. The browser reconnects by itself after a drop.

import type { AlertRecord } from "./handlers";

export interface BrowserStreamHooks {
  onRecord(record: AlertRecord): void;
  onOpen(): void;
  onDrop(): void;
}

/** Opens the stream for the given event names; returns what closes it. */
export function openBrowserAlertStream(
  address: string,
  names: readonly string[],
  hooks: BrowserStreamHooks,
): () => void {
  if (typeof EventSource === "undefined") return () => {};
  const source = new EventSource(address, { withCredentials: true });
  const onEvent = (event: Event) => {
    const { type, data } = event as MessageEvent<string>;
    let payload: unknown = {};
    try {
      payload = data ? JSON.parse(data) : {};
    } catch {
      // A record whose body is not JSON still counts, with no details.
    }
    hooks.onRecord({ name: type, payload });
  };
  for (const name of names) source.addEventListener(name, onEvent);
  source.onopen = () => hooks.onOpen();
  source.onerror = () => hooks.onDrop();
  return () => source.close();
}
