"use client";

// The button at the foot of the sidebar, with the signed-in user's name. The
// menu behind it (and the menu primitives it needs) loads when the button is
// first pressed; until then the button is drawn here, identical, so nothing
// moves when the menu arrives.

import { lazy, Suspense, useState, type KeyboardEvent, type PointerEvent } from "react";
import { UserMenuButton, type UserMenuProps } from "./user-menu-button";

const loadContent = () => import("./user-menu-content");

const UserMenuContent = lazy(() => loadContent().then((m) => ({ default: m.UserMenuContent })));

/** The keys and presses that open a menu button, as the menu primitive reads them. */
const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown"]);

export function UserMenu({ compact = false, allowShortcuts = true }: UserMenuProps) {
  const [opened, setOpened] = useState<"pointer" | "keyboard" | null>(null);
  if (opened) {
    return (
      // The pressed button stays in place while the menu loads.
      <Suspense fallback={<UserMenuButton compact={compact} aria-expanded />}>
        <UserMenuContent compact={compact} allowShortcuts={allowShortcuts} openedWithKeyboard={opened === "keyboard"} />
      </Suspense>
    );
  }
  return (
    <UserMenuButton
      compact={compact}
      aria-expanded={false}
      // Hovering or focusing the button fetches the menu, so that pressing it finds it there.
      onPointerEnter={() => void loadContent()}
      onFocus={() => void loadContent()}
      onPointerDown={(event: PointerEvent<HTMLButtonElement>) => {
        if (event.button !== 0 || event.ctrlKey) return;
        // Focus goes to the menu when it opens, not to the button.
        event.preventDefault();
        setOpened("pointer");
      }}
      onKeyDown={(event: KeyboardEvent<HTMLButtonElement>) => {
        if (!OPENING_KEYS.has(event.key)) return;
        event.preventDefault();
        setOpened("keyboard");
      }}
    />
  );
}
