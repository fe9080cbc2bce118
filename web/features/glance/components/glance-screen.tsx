"use client";

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "@/lib/toast";
import { Screen } from "@/components/frame/page-title";
import { Button } from "@/components/ui/button";
import { usePreferences } from "@/lib/api/preferences";
import { isAuthError } from "@/lib/api/errors";
import { useSession } from "@/lib/auth/session";
import { withDefaults } from "@/lib/preferences";
import { useNow } from "@/features/articles";
import { markStoryRead, saveGlanceView, useBriefing, useStories, type GlanceView } from "../api/stories";
import { useReadAfterDelay } from "../hooks/use-read-after-delay";
import type { GlanceStory } from "../lib/story";
import { BriefingList, BriefingPlaceholder } from "./briefing-list";
import { CardWall, CardWallPlaceholder } from "./card-wall";
import { EmptyBriefing, NoStories } from "./glance-states";
import { StoryDetail } from "./story-detail";
import type { StoryDisplay } from "./story-card";

/** Failures the service client already answers itself: a lost session and a rate limit. */
function handledElsewhere(error: unknown): boolean {
  return isAuthError(error) || (error as { status?: unknown } | null)?.status === 429;
}

/**
 * A failed first load leaves the screen at its header and says so in a toast
 * with "Retry" that stays until used or dismissed (one per kind). Each new
 * failure, a failed retry too, shows it again.
 */
function useLoadFailure(error: unknown, id: string, message: string, retry: () => unknown): void {
  const latestRetry = useRef(retry);
  useEffect(() => {
    latestRetry.current = retry;
  });
  const failure = error !== undefined && !handledElsewhere(error) ? error : undefined;
  useEffect(() => {
    if (failure === undefined) return;
    toast.error(message, {
      id,
      duration: Infinity,
      action: {
        label: "Retry",
        onClick: () => {
          toast.dismiss(id);
          void latestRetry.current();
        },
      },
    });
    return () => void toast.dismiss(id);
  }, [failure, id, message]);
}

const OTHER_VIEW: Record<GlanceView, GlanceView> = { stories: "briefing", briefing: "stories" };
const SWITCH_LABEL: Record<GlanceView, string> = { stories: "Switch to briefing", briefing: "Switch to stories" };

/** The start screen: what happened across the user's feeds, as a card wall or a briefing. */
export function GlanceScreen() {
  const { data: session } = useSession();
  const signedIn = Boolean(session?.user);
  const preferenceRead = usePreferences(signedIn);
  const preferences = withDefaults(preferenceRead.data);
  const preferencesKnown = preferenceRead.data !== undefined || preferenceRead.error !== undefined;
  const view = preferences.glance_view;

  const stories = useStories(signedIn);
  const briefing = useBriefing(signedIn && view === "briefing");
  const retryStories = stories.mutate;
  const retryBriefing = briefing.mutate;
  useLoadFailure(
    stories.data ? undefined : stories.error,
    "stories-load-failed",
    "Couldn't load stories",
    () => void retryStories(),
  );
  useLoadFailure(
    briefing.data ? undefined : briefing.error,
    "briefing-load-failed",
    "Couldn't load your briefing",
    () => void retryBriefing(),
  );

  const now = useNow();
  const display: StoryDisplay = useMemo(
    () => ({ now, time: { dateFormat: preferences.date_format, timeFormat: preferences.time_format } }),
    [now, preferences.date_format, preferences.time_format],
  );

  // The open story is followed by key, so a refetch shows its new state; the
  // copy taken when it opened stands in if it drops out of the answers.
  const [opened, setOpened] = useState<GlanceStory | null>(null);
  const opener = useRef<HTMLElement | null>(null);
  const open = useCallback((story: GlanceStory) => {
    opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setOpened(story);
  }, []);
  const openStory = useMemo(() => {
    if (!opened) return null;
    const fresh = [...(stories.data?.data ?? []), ...(briefing.data?.stories ?? [])];
    return fresh.find((story) => story.cluster_key === opened.cluster_key) ?? opened;
  }, [opened, stories.data, briefing.data]);
  useReadAfterDelay(openStory?.cluster_key ?? null, () => {
    if (openStory) void markStoryRead(openStory);
  });

  const all = stories.data?.data;
  const hasStories = (all?.length ?? 0) > 0;

  let body: ReactNode = null;
  if (!preferencesKnown || (!all && !stories.error)) {
    body = view === "briefing" ? <BriefingPlaceholder /> : <CardWallPlaceholder />;
  } else if (!all) {
    body = null;
  } else if (!hasStories) {
    body = <NoStories />;
  } else if (view === "stories") {
    body = <CardWall stories={all} display={display} onOpen={open} />;
  } else if (!briefing.data) {
    body = briefing.error ? null : <BriefingPlaceholder />;
  } else if (briefing.data.stories.length === 0) {
    body = (
      <EmptyBriefing windowHours={briefing.data.window_hours} onViewStories={() => void saveGlanceView("stories")} />
    );
  } else {
    body = <BriefingList stories={briefing.data.stories} onOpen={open} />;
  }

  return (
    <Screen
      title="At a Glance"
      wide
      actions={
        hasStories && preferencesKnown ? (
          <Button variant="secondary" onClick={() => void saveGlanceView(OTHER_VIEW[view])}>
            {SWITCH_LABEL[view]}
          </Button>
        ) : null
      }
    >
      {body}
      <StoryDetail
        story={openStory}
        display={display}
        onClose={() => setOpened(null)}
        returnFocus={() => opener.current?.focus()}
      />
    </Screen>
  );
}
