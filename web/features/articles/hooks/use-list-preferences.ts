"use client";

// The preferences the lists use, with the defaults that hold while the
// record loads, when it lacks a field, or when it cannot be loaded.

import useSWR from "swr";

export interface ListPreferences {
  article_layout: "magazine" | "list" | "grid";
  social_feed_view: boolean;
  show_article_thumbnails: boolean;
  show_summaries: boolean;
  show_feed_favicons: boolean;
  read_on_scroll: boolean;
  date_format: "relative" | "absolute";
  time_format: "12h" | "24h";
  app_layout: "split" | "focus";
}

export const LIST_DEFAULTS: ListPreferences = {
  article_layout: "magazine",
  social_feed_view: true,
  show_article_thumbnails: true,
  show_summaries: true,
  show_feed_favicons: true,
  read_on_scroll: false,
  date_format: "relative",
  time_format: "12h",
  app_layout: "split",
};

/** `ready` once the record has arrived or failed: the list renders nothing before. */
export function useListPreferences(): { preferences: ListPreferences; ready: boolean; loaded: boolean } {
  const { data, error } = useSWR<Partial<ListPreferences>>("/user/preferences", { dedupingInterval: 15_000 });
  const preferences = { ...LIST_DEFAULTS, ...Object.fromEntries(Object.entries(data ?? {}).filter(([, v]) => v !== null && v !== undefined)) } as ListPreferences;
  return { preferences, ready: Boolean(data) || Boolean(error), loaded: Boolean(data) };
}
