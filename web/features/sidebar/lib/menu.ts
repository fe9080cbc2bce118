// The entries of a row's context menu, decided from the row alone so that
// the right-click menu and the keyboard's actions button show the same list.

import type { Folder, Subscription } from "@/lib/api/records";
import { isPodcast } from "@/lib/stores/subscriptions";
import { MAX_FOLDER_DEPTH } from "./tree";

export type MenuAction =
  | "mark-read"
  | "mark-unread"
  | "add-folder"
  | "rename"
  | "move"
  | "mute"
  | "mute-all"
  | "unmute-all"
  | "pin"
  | "alerts"
  | "remove";

export interface MenuEntry {
  action: MenuAction;
  label: string;
  disabled?: boolean;
  danger?: boolean;
}

export function feedMenu(feed: Subscription): MenuEntry[] {
  const podcast = isPodcast(feed);
  return [
    { action: "mark-read", label: podcast ? "Mark all as played" : "Mark all as read" },
    { action: "mark-unread", label: podcast ? "Mark all as unplayed" : "Mark all as unread" },
    { action: "rename", label: "Rename" },
    { action: "move", label: "Move to folder" },
    { action: "mute", label: feed.is_active === false ? "Unmute feed" : "Mute feed" },
    { action: "pin", label: feed.is_pinned ? "Unpin" : "Pin" },
    { action: "alerts", label: feed.notify_on_new ? "Disable alerts" : "Enable alerts" },
    { action: "remove", label: "Unsubscribe", danger: true },
  ];
}

export function folderMenu(
  folder: Folder,
  depth: number,
  feeds: Subscription[],
  state: { mutingFolder: boolean },
): MenuEntry[] {
  const entries: MenuEntry[] = [
    { action: "mark-read", label: "Mark all as read" },
    { action: "mark-unread", label: "Mark all as unread" },
  ];
  if (depth < MAX_FOLDER_DEPTH) entries.push({ action: "add-folder", label: "Add folder" });
  entries.push({ action: "rename", label: "Rename" }, { action: "move", label: "Move to folder" });
  if (feeds.length > 0) {
    const allMuted = feeds.every((f) => f.is_active === false);
    entries.push(
      allMuted
        ? { action: "unmute-all", label: "Unmute all feeds", disabled: state.mutingFolder }
        : { action: "mute-all", label: "Mute all feeds", disabled: state.mutingFolder },
    );
  }
  entries.push(
    { action: "pin", label: folder.is_pinned ? "Unpin" : "Pin" },
    { action: "remove", label: "Delete", danger: true },
  );
  return entries;
}
