// How the pages use the preference record, whose fields and defaults the
// service shares with them: laying a record over the defaults, the rule for
// "changed", and the reader's text size and line height.

import { DEFAULT_PREFERENCES, type Preferences } from "@contract/preferences";

export {
  DEFAULT_PREFERENCES,
  PLAYBACK_SPEEDS,
  type FontFamily,
  type FontSize,
  type FontSpacing,
  type Language,
  type Preferences,
  type Theme,
} from "@contract/preferences";

/**
 * The record laid over the defaults, keys in the defaults' order. Both the
 * edited copy and the baseline it is compared with are built this way, so a
 * field the service left out does not count as an edit by itself.
 */
export function withDefaults(record: Partial<Preferences> | null | undefined): Preferences {
  const merged = { ...DEFAULT_PREFERENCES };
  if (record) {
    for (const key of Object.keys(DEFAULT_PREFERENCES) as (keyof Preferences)[]) {
      const value = record[key];
      if (value !== undefined) (merged as Record<string, unknown>)[key] = value;
    }
    // Unknown fields are kept: the whole copy is sent back on save.
    for (const [key, value] of Object.entries(record)) {
      if (!(key in merged)) (merged as Record<string, unknown>)[key] = value;
    }
  }
  return merged;
}

/** True when the edited copy differs from the loaded record, compared as JSON. */
export function isChanged(edited: Preferences, loaded: Preferences): boolean {
  return JSON.stringify(edited) !== JSON.stringify(loaded);
}

/** The fields whose value differs between the two copies. */
export function changedFields(edited: Preferences, loaded: Preferences): Partial<Preferences> {
  const changes: Record<string, unknown> = {};
  for (const key of Object.keys(edited) as (keyof Preferences)[]) {
    if (JSON.stringify(edited[key]) !== JSON.stringify(loaded[key])) changes[key] = edited[key];
  }
  return changes as Partial<Preferences>;
}

/** The reader body's text size in rem; a missing or unknown value counts as "s". */
export function readerFontSizeRem(size: string | null | undefined): number {
  switch (size) {
    case "xs":
      return 0.875;
    case "m":
      return 1.125;
    case "l":
      return 1.25;
    case "xl":
      return 1.5;
    default:
      return 1;
  }
}

/** The reader's smaller texts, one step down the scale. */
export function readerSmallFontSizeRem(size: string | null | undefined): number {
  switch (size) {
    case "xs":
    case "s":
      return 0.75;
    case "l":
      return 1;
    case "xl":
      return 1.125;
    default:
      return 0.875;
  }
}

export function readerLineHeight(spacing: string | null | undefined): number {
  switch (spacing) {
    case "compact":
      return 1.25;
    case "comfortable":
      return 1.625;
    default:
      return 1.5;
  }
}
