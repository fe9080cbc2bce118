"use client";

// The saved episodes, the most recently saved first.

import { Screen } from "@/components/frame/page-title";
import { emptyText, episodeQuery } from "../lib/episodes";
import { EpisodeList } from "./episode-list";

const SAVED = { kind: "saved" } as const;

export function SavedEpisodesScreen() {
  return (
    <Screen title="Saved Episodes">
      <EpisodeList query={episodeQuery(SAVED)} empty={emptyText(SAVED)} label="Saved episodes" />
    </Screen>
  );
}
