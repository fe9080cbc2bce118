// A menu button drawn before its menu has loaded. The menu and its primitive
// load on the first press (or earlier, on hover or focus); until they are
// there the button stays as it is, keeps focus and holds the keys typed at it,
// and the menu then mounts open with those keys. The first opening thus
// behaves like every later one.

import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ComponentType,
  type KeyboardEvent,
  type PointerEvent,
} from "react";

export type MenuOpening = "pointer" | "keyboard";

/** How the loaded menu was opened, and the keys typed while it loaded. */
export interface FirstOpening {
  how: MenuOpening;
  keys: string[];
}

/** The presses that open a menu button, as the menu primitive reads them. */
const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown"]);

/**
 * The loaded menu component once a press (or `openedElsewhere`) asked for it, and the stand-in
 * button's handlers.
 */
export function useMenuLoader<P>(
  load: () => Promise<ComponentType<P>>,
  { openedElsewhere = false, onOpen }: { openedElsewhere?: boolean; onOpen?(): void } = {},
) {
  const [loaded, setLoaded] = useState<{ Menu: ComponentType<P>; opening: FirstOpening } | null>(null);
  const pending = useRef<(FirstOpening & { cancelled: boolean }) | null>(null);
  const latestOnOpen = useRef(onOpen);
  useEffect(() => {
    latestOnOpen.current = onOpen;
  });

  const open = useCallback(
    (how: MenuOpening) => {
      if (pending.current) return;
      const opening = { how, keys: [] as string[], cancelled: false };
      pending.current = opening;
      load().then(
        (Menu) => {
          if (opening.cancelled) {
            pending.current = null;
            return;
          }
          // Still pending until the menu replaces this button: keys typed before it renders are
          // held for it too.
          latestOnOpen.current?.();
          setLoaded({ Menu, opening });
        },
        () => {
          pending.current = null;
        },
      );
    },
    [load],
  );

  // A menu its owner opens (a secondary click on a row) loads as if clicked.
  useEffect(() => {
    if (openedElsewhere && !loaded) open("pointer");
  }, [openedElsewhere, loaded, open]);

  const handlers = {
    onPointerEnter: () => void load(),
    onFocus: () => void load(),
    onPointerDown: (event: PointerEvent<HTMLElement>) => {
      if (event.button !== 0 || event.ctrlKey) return;
      // Focus goes to the menu when it opens, not to the button.
      event.preventDefault();
      open("pointer");
    },
    // Shortcuts that act on a key's release would otherwise see it with no menu open yet.
    onKeyUp: (event: KeyboardEvent<HTMLElement>) => {
      if (pending.current) event.stopPropagation();
    },
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      const waiting = pending.current;
      if (waiting) {
        // The keys belong to the menu that is on its way, not to the page's shortcuts.
        event.preventDefault();
        event.stopPropagation();
        if (event.key === "Escape") waiting.cancelled = true;
        else if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey)
          waiting.keys.push(event.key);
        return;
      }
      if (!OPENING_KEYS.has(event.key)) return;
      event.preventDefault();
      open("keyboard");
    },
  };
  return { loaded, handlers };
}

/**
 * The ref for the loaded menu's content. Opened from the keyboard, a menu starts on its first
 * entry; the primitive does so for every later opening, but was not there to see the key that
 * loaded it. The keys typed meanwhile then go to the menu (its typeahead). The primitive focuses
 * the menu as it appears, and the effect here runs after that.
 */
export function useFirstOpening(opening: FirstOpening): (content: HTMLElement | null) => void {
  const [content, setContent] = useState<HTMLElement | null>(null);
  const first = useRef<FirstOpening | null>(opening);
  useEffect(() => {
    const pending = first.current;
    if (!content || !pending) return;
    first.current = null;
    if (pending.how === "keyboard") content.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const target = content.contains(document.activeElement) ? document.activeElement! : content;
    for (const key of pending.keys) target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  }, [content]);
  return setContent;
}
