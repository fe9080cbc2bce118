// The "Keyboard Shortcuts" dialog's content and the rule for the "?" key.

export interface ShortcutGroup {
  title: string;
  entries: { label: string; keys: string }[];
}

export const SHORTCUT_GROUPS: ShortcutGroup[] = [
  {
    title: "General",
    entries: [
      { label: "Command palette", keys: "⌘K" },
      { label: "Open discover", keys: "⌘E" },
      { label: "Keyboard shortcuts", keys: "?" },
      { label: "Close article or dialog", keys: "Esc" },
    ],
  },
  {
    title: "Article",
    entries: [
      { label: "Next article", keys: "J" },
      { label: "Previous article", keys: "K" },
      { label: "Open source", keys: "V" },
      { label: "Save or unsave", keys: "S" },
      { label: "Manage tags", keys: "T" },
      { label: "Add or edit notes", keys: "N" },
      { label: "Toggle full content", keys: "C" },
      { label: "Translate", keys: "L" },
      { label: "Reading preferences", keys: "P" },
      { label: "Deselect the article or close the dialog", keys: "Esc" },
    ],
  },
  { title: "Discover", entries: [{ label: "Focus search", keys: "/" }] },
  {
    title: "Now Playing",
    entries: [
      { label: "Play or pause", keys: "Space" },
      { label: "Back 15 seconds", keys: "←" },
      { label: "Forward 30 seconds", keys: "→" },
    ],
  },
];

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

/** Whether the focus is somewhere typing goes. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== "function") return false;
  const element = target as HTMLElement;
  if (element.isContentEditable) return true;
  return element.closest("input, textarea, select, [contenteditable=''], [contenteditable='true']") !== null;
}

/** "?" outside text fields and without Ctrl, Meta or Alt opens the dialog (Shift makes the "?" itself). */
export function opensShortcuts(event: KeyLike): boolean {
  return event.key === "?" && !event.ctrlKey && !event.metaKey && !event.altKey && !isTypingTarget(event.target);
}
