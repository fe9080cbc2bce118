// The player's rules that do not depend on the media element: where an
// entry resumes, how fast it plays, when progress is worth sending, how far
// the skip buttons go and how times are written.

export { SKIP_BACK_SECONDS, SKIP_FORWARD_SECONDS } from "@/lib/skip";
export const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2] as const;
export const PROGRESS_INTERVAL_MS = 20_000;
export const PENDING_NARRATION_MS = 30_000;
/** Progress closer than this to the last saved position is not sent again. */
export const PROGRESS_STEP_SECONDS = 5;
/** The element seeks only when it is further than this from the stored position. */
export const SEEK_TOLERANCE_SECONDS = 0.5;

const HOUR_MS = 3_600_000;

/**
 * Where a stopped entry starts again: a little before the stored position,
 * more the longer ago it was played, so the listener finds the thread again.
 */
export function resumePosition(position: number, lastPlayedAt: string | null | undefined, now: number): number {
  if (!(position > 0)) return 0;
  const played = lastPlayedAt ? Date.parse(lastPlayedAt) : Number.NaN;
  const ago = now - played;
  let rewind = 0;
  if (Number.isFinite(ago) && ago >= HOUR_MS) rewind = ago < 24 * HOUR_MS ? 15 : 30;
  return Math.max(0, position - rewind);
}

const validSpeed = (value: number | null | undefined): value is number =>
  typeof value === "number" && Number.isFinite(value) && value > 0;

/** The show's own speed, else the user's preference, else normal speed. */
export function effectiveSpeed(
  showSpeed: number | null | undefined,
  preferenceSpeed: number | null | undefined,
): number {
  if (validSpeed(showSpeed)) return showSpeed;
  if (validSpeed(preferenceSpeed)) return preferenceSpeed;
  return 1;
}

/** "1.5×"; speeds are written in the C locale whatever the page's language. */
export function speedLabel(speed: number): string {
  return `${String(speed)}×`;
}

/** The whole-second position to report, or null when it is too close to the last one saved. */
export function progressToReport(position: number, lastSaved: number | null): number | null {
  if (!Number.isFinite(position) || position < 0) return null;
  const seconds = Math.floor(position);
  if (lastSaved !== null && Math.abs(seconds - lastSaved) < PROGRESS_STEP_SECONDS) return null;
  return seconds;
}

const knownDuration = (duration: number | null | undefined): duration is number =>
  typeof duration === "number" && Number.isFinite(duration) && duration > 0;

/** A seek target kept inside the entry: never below 0 nor past a known duration. */
export function clampPosition(target: number, duration: number | null | undefined): number {
  const low = Math.max(0, Number.isFinite(target) ? target : 0);
  return knownDuration(duration) ? Math.min(low, duration) : low;
}

/** "m:ss" under an hour, "h:mm:ss" from an hour; an unknown time is "0:00". */
export function formatPlaybackTime(seconds: number | null | undefined): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds < 0) return "0:00";
  const whole = Math.floor(seconds);
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

/** An episode's length for its row: "40 sec", "45 min", "1 hr 5 min"; null when unknown. */
export function durationLabel(seconds: number | null | undefined): string | null {
  if (!knownDuration(seconds)) return null;
  if (seconds < 59.5) return `${Math.max(1, Math.round(seconds))} sec`;
  const minutes = Math.round(seconds / 60);
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h === 0) return `${m} min`;
  return m === 0 ? `${h} hr` : `${h} hr ${m} min`;
}

/** "Resume · 12 min left" for an episode stopped part way, null otherwise. */
export function resumeLabel(position: number | null | undefined, duration: number | null | undefined): string | null {
  if (!knownDuration(duration) || typeof position !== "number" || !(position > 0) || position >= duration) return null;
  const left = durationLabel(duration - position) ?? "1 sec";
  return `Resume · ${left} left`;
}

const MINI_PLAYER_SECTIONS = ["/inbox", "/folders", "/feeds", "/tags", "/saved", "/podcasts"];

/** The routes that show the mini player on narrow windows (never the full player's own page). */
export function showsMiniPlayer(pathname: string): boolean {
  if (pathname === "/") return true;
  return MINI_PLAYER_SECTIONS.some((section) => pathname === section || pathname.startsWith(`${section}/`));
}

/**
 * The routes that keep the compact player in the frame from medium windows
 * up: every one but the full player's own page, so the listener can pause
 * or skip while reading anywhere.
 */
export function showsCompactPlayer(pathname: string): boolean {
  return pathname !== "/now-playing" && !pathname.startsWith("/now-playing/");
}

/**
 * What the compact player tells assistive technology about the playback:
 * an error, playing or paused with the title; empty with nothing loaded.
 */
export function playbackAnnouncement(state: {
  episode: { title: string } | null;
  isPlaying: boolean;
  error: string | null;
}): string {
  if (!state.episode) return "";
  if (state.error) return state.error;
  return `${state.isPlaying ? "Playing" : "Paused"}: ${state.episode.title}`;
}

export const BLOCKED_TEXT = "Playback was blocked by the browser. Tap play to continue.";

/** What a refused play request means for the listener; null when it needs no word (a newer load cut it short). */
export function playFailureText(error: unknown): string | null {
  const name = (error as { name?: string } | null)?.name;
  if (name === "AbortError") return null;
  if (name === "NotAllowedError") return BLOCKED_TEXT;
  const message = (error as { message?: string } | null)?.message;
  return message || "Playback error";
}
