// The frame's own keys: Ctrl+K (Meta+K on a Mac keyboard) for the command
// palette, Ctrl/Meta+E for discovering new sources; and the address the
// discover shortcut and its window event lead to.

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const withCommandKey = (event: KeyLike, key: string) =>
  (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === key;

export const togglesPalette = (event: KeyLike) => withCommandKey(event, "k");
export const opensDiscover = (event: KeyLike) => withCommandKey(event, "e");

export interface DiscoverDetail {
  folderId?: unknown;
  source?: unknown;
}

/** `/discover` with the folder and source to subscribe into; from the keyboard, straight into its search. */
export function discoverAddress(detail: DiscoverDetail | null | undefined, fromKeyboard: boolean): string {
  const params = new URLSearchParams();
  const text = (value: unknown) => (typeof value === "string" || typeof value === "number" ? String(value) : "");
  const folderId = text(detail?.folderId);
  const source = text(detail?.source);
  if (folderId) params.set("folderId", folderId);
  if (source) params.set("source", source);
  if (fromKeyboard) params.set("search", "1");
  const query = params.toString();
  return query ? `/discover?${query}` : "/discover";
}
