// The frame's own keys: Ctrl+K (Meta+K on a Mac keyboard) for the command
// palette, Ctrl/Meta+E for discovering new sources.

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
