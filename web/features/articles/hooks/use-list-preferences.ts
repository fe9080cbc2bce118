"use client";

// The preferences the lists use: the record over the defaults, which also
// hold while it loads and when it cannot be loaded.

import { usePreferences } from "@/lib/api/preferences";
import { withDefaults, type Preferences } from "@/lib/preferences";

/** `ready` once the record has arrived or failed: the list renders nothing before. */
export function useListPreferences(): { preferences: Preferences; ready: boolean; loaded: boolean } {
  const { data, error } = usePreferences(true);
  return { preferences: withDefaults(data), ready: Boolean(data) || Boolean(error), loaded: Boolean(data) };
}
