// The reader's keys: which key does what, and when keys are ignored.

export type ReaderAction =
  "next" | "previous" | "source" | "save" | "tags" | "notes" | "fullContent" | "translate" | "preferences";

const KEYS: Record<string, ReaderAction> = {
  j: "next",
  k: "previous",
  v: "source",
  s: "save",
  t: "tags",
  n: "notes",
  c: "fullContent",
  l: "translate",
  p: "preferences",
};

/** Actions that change the item, which a global item has no state for. */
const NEEDS_OWN_ITEM = new Set<ReaderAction>(["save", "tags", "notes", "fullContent"]);

export interface KeyContext {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  /** The focus is in a text field, text area or editable element. */
  typing: boolean;
  dialogOpen: boolean;
  /** The reader is loading, or the narrow-window sidebar overlay is open. */
  busy: boolean;
  global: boolean;
  translationOffered: boolean;
}

/** The action a released key asks for, or null when the key is not the reader's now. */
export function readerAction(context: KeyContext): ReaderAction | null {
  if (context.ctrlKey || context.metaKey || context.altKey) return null;
  if (context.typing || context.dialogOpen || context.busy) return null;
  const action = KEYS[context.key.toLowerCase()];
  if (!action) return null;
  if (context.global && NEEDS_OWN_ITEM.has(action)) return null;
  if (action === "translate" && !context.translationOffered) return null;
  return action;
}

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if (tag !== "INPUT") return false;
  const type = (target as HTMLInputElement).type;
  return !["checkbox", "radio", "button", "submit", "reset", "range", "color", "file", "image"].includes(type);
}
