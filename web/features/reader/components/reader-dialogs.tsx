"use client";

// The reader's notes, tags and reading-preferences dialogs. Each loads when
// first opened: most readings never open them.

import { mutate } from "swr";
import { lazyWhenOpen } from "@/components/ui/lazy-when-open";
import type { Item } from "@/lib/api/records";
import { patchCache } from "@/lib/api/cache-patch";
import { PREFERENCES_KEY } from "@/lib/api/preferences";
import { runOptimistic } from "@/lib/optimistic";
import { patchPreference } from "../api/reader";
import type { TagChoice } from "../lib/tags";
import type { ReadingPreferences } from "./preferences-dialog";

const NotesDialog = lazyWhenOpen(() => import("./notes-dialog").then((m) => m.NotesDialog));
const TagsDialog = lazyWhenOpen(() => import("./tags-dialog").then((m) => m.TagsDialog));
const PreferencesDialog = lazyWhenOpen(() => import("./preferences-dialog").then((m) => m.PreferencesDialog));

export type OpenDialog = "notes" | "tags" | "preferences" | null;

function changePreference(field: keyof ReadingPreferences, value: string) {
  void runOptimistic({
    apply: () =>
      patchCache<Record<string, unknown>>(
        (key) => key === PREFERENCES_KEY,
        (record) => ({ ...record, [field]: value }),
      ),
    send: () => patchPreference(field, value),
    onSuccess: (answer) => void mutate(PREFERENCES_KEY, answer, { revalidate: false }),
    failure: "Failed to update preference",
  });
}

export function ReaderDialogs({
  dialog,
  onDialog,
  item,
  reading,
  saveNotes,
  saveTags,
}: {
  dialog: OpenDialog;
  onDialog(dialog: OpenDialog): void;
  item: Item;
  reading: ReadingPreferences;
  saveNotes(text: string): void;
  /** Whether the tags were kept: the dialog stays open otherwise. */
  saveTags(choices: TagChoice[]): Promise<boolean>;
}) {
  return (
    <>
      <NotesDialog
        open={dialog === "notes"}
        onOpenChange={(next) => onDialog(next ? "notes" : null)}
        notes={item.notes}
        onSave={(text) => {
          onDialog(null);
          saveNotes(text);
        }}
      />
      <TagsDialog
        open={dialog === "tags"}
        onOpenChange={(next) => onDialog(next ? "tags" : null)}
        tags={item.tags}
        suggested={item.suggested_tags as string[] | undefined}
        onSave={async (choices) => {
          if (await saveTags(choices)) onDialog(null);
        }}
      />
      <PreferencesDialog
        open={dialog === "preferences"}
        onOpenChange={(next) => onDialog(next ? "preferences" : null)}
        values={reading}
        onChange={changePreference}
      />
    </>
  );
}
