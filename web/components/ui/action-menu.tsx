"use client";

// The one "more actions" menu of the application: a labelled button with the
// three-dot icon and a list of entries, in groups separated by a line. Radix
// gives it the menu pattern (arrow keys, typeahead, Escape, focus return); the
// menu and its primitive load on the first press, so that a screen full of
// menu buttons does not carry them.

import type { ComponentPropsWithRef } from "react";
import { ChevronDown, MoreHorizontal } from "lucide-react";
import { useMenuLoader } from "./menu-opening";

export interface ActionMenuEntry {
  /** Unique within the menu. */
  id: string;
  label: string;
  onSelect(): void;
  disabled?: boolean;
  /** Drawn in the danger colour (unsubscribe, delete). */
  danger?: boolean;
}

export const MENU_TRIGGER_CLASS =
  "inline-flex rounded-lg p-2 text-muted hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-accent";

export interface ActionMenuProps {
  /** The trigger's accessible name and tooltip. */
  label: string;
  /** Entry groups; empty groups are left out, and a line separates the others. */
  groups: ActionMenuEntry[][];
  triggerClassName?: string;
  iconClassName?: string;
  align?: "start" | "end";
  /** Controlled opening, for menus that a secondary click on their row opens too. */
  open?: boolean;
  onOpenChange?(open: boolean): void;
  /** Shows the label as the trigger's text (with a chevron) instead of the three-dot icon. */
  text?: boolean;
}

/** The menu's button; the menu primitive passes its handlers and ref through the spread props. */
export function ActionMenuButton({
  label,
  text,
  triggerClassName = MENU_TRIGGER_CLASS,
  iconClassName = "size-5",
  ...props
}: Pick<ActionMenuProps, "label" | "text" | "triggerClassName" | "iconClassName"> & ComponentPropsWithRef<"button">) {
  return text ? (
    <button type="button" aria-haspopup="menu" className={triggerClassName} {...props}>
      {label}
      <ChevronDown className="size-4" aria-hidden />
    </button>
  ) : (
    <button type="button" aria-haspopup="menu" aria-label={label} title={label} className={triggerClassName} {...props}>
      <MoreHorizontal className={iconClassName} aria-hidden />
    </button>
  );
}

const loadContent = () => import("./action-menu-content").then((m) => m.ActionMenuContent);

export function ActionMenu(props: ActionMenuProps) {
  const { loaded, handlers } = useMenuLoader(loadContent, {
    openedElsewhere: props.open === true,
    onOpen: () => props.onOpenChange?.(true),
  });
  if (!loaded) {
    return (
      <ActionMenuButton
        label={props.label}
        text={props.text}
        triggerClassName={props.triggerClassName}
        iconClassName={props.iconClassName}
        aria-expanded={false}
        {...handlers}
      />
    );
  }
  const { Menu, opening } = loaded;
  return <Menu {...props} opening={opening} />;
}
