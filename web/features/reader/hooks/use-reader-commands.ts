"use client";

// What the reader's keys and menu do with the item shown: move along the
// list, open the source, save, open a dialog, switch to the full content,
// translate.

import { mutate } from "swr";
import type { Item } from "@/lib/api/records";
import { safeLinkAddress } from "@/lib/sanitize";
import { isSocialKind, type ContentKind } from "../lib/content";
import type { ReaderAction } from "../lib/keys";
import type { useItemActions } from "./use-item-actions";
import { useReaderKeys } from "./use-reader-keys";
import type { useTranslationView } from "./use-translation-view";

export function useReaderCommands({
  item,
  kind,
  global,
  translationOffered,
  translation,
  actions,
  move,
  openDialog,
  onEscape,
}: {
  item: Item | undefined;
  kind: ContentKind;
  global: boolean;
  translationOffered: boolean;
  translation: ReturnType<typeof useTranslationView>;
  actions: ReturnType<typeof useItemActions>;
  move(direction: "next" | "previous"): Promise<void>;
  openDialog(dialog: "notes" | "tags" | "preferences"): void;
  onEscape?: () => void;
}) {
  const source = safeLinkAddress(item?.canonical_url);
  const openSource = () => {
    if (source) window.open(source, "_blank", "noopener,noreferrer");
  };

  const toggleFullContent = async () => {
    if (await actions.toggleFullContent()) {
      translation.reset();
      if (item)
        void mutate((key) => typeof key === "string" && key.startsWith(`/items/${encodeURIComponent(item.id)}/tts`));
    }
  };

  const onAction = (action: ReaderAction) => {
    switch (action) {
      case "next":
      case "previous":
        void move(action);
        break;
      case "source":
        openSource();
        break;
      case "save":
        actions.toggleSaved();
        break;
      case "tags":
      case "notes":
      case "preferences":
        openDialog(action);
        break;
      case "fullContent":
        if (!isSocialKind(kind)) void toggleFullContent();
        break;
      case "translate":
        if (!translation.hidden) void translation.press();
        break;
    }
  };

  useReaderKeys({
    enabled: true,
    // The list's copy is enough to move on from, so keys work before the full record is in.
    busy: !item,
    global,
    translationOffered: translationOffered && !translation.hidden,
    onAction,
    onEscape,
  });

  return { source, openSource, toggleFullContent };
}
