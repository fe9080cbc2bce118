"use client";

// The button at the foot of the sidebar, with the signed-in user's name. The
// menu behind it (and the menu primitives it needs) loads when the button is
// first pressed; until then the button is drawn here, identical, so nothing
// moves when the menu arrives (components/ui/menu-opening.ts).

import { useMenuLoader } from "@/components/ui/menu-opening";
import { UserMenuButton, type UserMenuProps } from "./user-menu-button";

const loadContent = () => import("./user-menu-content").then((m) => m.UserMenuContent);

export function UserMenu({ compact = false, allowShortcuts = true }: UserMenuProps) {
  const { loaded, handlers } = useMenuLoader(loadContent);
  if (loaded) {
    const { Menu, opening } = loaded;
    return <Menu compact={compact} allowShortcuts={allowShortcuts} opening={opening} />;
  }
  // Hovering or focusing the button fetches the menu, so that pressing it finds it there.
  return <UserMenuButton compact={compact} aria-expanded={false} {...handlers} />;
}
