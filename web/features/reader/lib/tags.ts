// Saving the tag picker: which chosen entries are tags already and which are
// new names to create first.

import type { Tag } from "@/lib/api/records";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export interface TagChoice {
  /** A tag id, or the name typed for a tag that does not exist yet. */
  value: string;
  label: string;
}

export function isTagId(value: string): boolean {
  return UUID.test(value);
}

export function splitChoices(choices: readonly TagChoice[]): { existing: string[]; toCreate: string[] } {
  const existing: string[] = [];
  const toCreate: string[] = [];
  for (const choice of choices) {
    if (isTagId(choice.value)) existing.push(choice.value);
    else if (choice.label.trim()) toCreate.push(choice.label.trim());
  }
  return { existing, toCreate };
}

export function createFailureMessage(names: readonly string[]): string {
  return `Failed to create ${names.length === 1 ? "tag" : "tags"}: ${names.join(", ")}`;
}

/** Suggested names not chosen yet, compared without case. */
export function openSuggestions(
  suggested: readonly string[] | null | undefined,
  chosen: readonly TagChoice[],
): string[] {
  const taken = new Set(chosen.map((c) => c.label.trim().toLowerCase()));
  const seen = new Set<string>();
  const open: string[] = [];
  for (const name of suggested ?? []) {
    const key = name.trim().toLowerCase();
    if (!key || taken.has(key) || seen.has(key)) continue;
    seen.add(key);
    open.push(name.trim());
  }
  return open;
}

export function choicesOf(tags: readonly Tag[] | null | undefined): TagChoice[] {
  return (tags ?? []).map((tag) => ({ value: tag.id, label: tag.name }));
}

export const NOTES_LIMIT = 800;

export function notesError(text: string): string | null {
  return text.length > NOTES_LIMIT ? "Notes must be 800 characters or less" : null;
}
