"use client";

// The bar that stays at the top of the reader: the save button and the
// "Article actions" menu, each entry left out where it does not apply.

import { mutate } from "swr";
import { toast } from "@/lib/toast";
import { ActionMenu, type ActionMenuEntry } from "@/components/ui/action-menu";
import type { Item } from "@/lib/api/records";
import { subscribeToOutlet } from "../api/reader";
import { SaveButton } from "./reader-chrome";

/** An entry of the "Article actions" menu, left out where it does not apply. */
type ReaderMenuEntry = ActionMenuEntry & { hidden?: boolean };

export interface ReaderToolbarProps {
  item: Item;
  /** A shared item from outside the user's subscriptions: it is read, not kept. */
  global: boolean;
  social: boolean;
  fullContent: boolean;
  /** The source's address when it is safe to open. */
  source: string | null;
  /** The "Send to" entry, when a read-later service is linked. */
  sendTo: ActionMenuEntry | null;
  onDialog(dialog: "notes" | "tags" | "preferences"): void;
  onToggleFullContent(): void;
  onOpenSource(): void;
  onToggleSaved(): void;
}

export function ReaderToolbar({
  item,
  global,
  social,
  fullContent,
  source,
  sendTo,
  onDialog,
  onToggleFullContent,
  onOpenSource,
  onToggleSaved,
}: ReaderToolbarProps) {
  const feed = item.feeds?.[0];
  const menu: ReaderMenuEntry[] = [
    { id: "preferences", label: "Preferences", onSelect: () => onDialog("preferences") },
    {
      id: "full-content",
      label: fullContent ? "Show feed content" : "Show full content",
      onSelect: onToggleFullContent,
      hidden: social || global,
    },
    { id: "tags", label: "Tags", onSelect: () => onDialog("tags"), hidden: global },
    { id: "note", label: "Note", onSelect: () => onDialog("notes"), hidden: global },
    { id: "source", label: "Open source", onSelect: onOpenSource, hidden: !source },
    ...(sendTo ? [sendTo] : []),
    {
      id: "subscribe",
      label: `Subscribe to ${feed?.title ?? "feed"}`,
      hidden: !global || !feed,
      onSelect: () =>
        void subscribeToOutlet(feed!.id).then(
          (answer) => {
            toast.success(answer?.message ?? `Subscribed to ${feed?.title ?? "feed"}`);
            void mutate("/sidebar");
          },
          (err: Error) => toast.error(err.message || "Failed to subscribe to feed"),
        ),
    },
  ];
  return (
    <div className="sticky top-0 z-10 mb-2 flex items-center justify-end gap-2 bg-canvas py-2">
      {!global && <SaveButton saved={item.is_saved} onToggle={onToggleSaved} />}
      <ActionMenu
        label="Article actions"
        groups={[menu.filter((entry) => !entry.hidden)]}
        triggerClassName="rounded-lg p-2 text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
      />
    </div>
  );
}
