import { describe, expect, it } from "vitest";
import {
  clampPosition,
  effectiveSpeed,
  formatPlaybackTime,
  playFailureText,
  progressToReport,
  resumeLabel,
  resumePosition,
  playbackAnnouncement,
  showsCompactPlayer,
  showsMiniPlayer,
  speedLabel,
} from "./rules";
import { isVideoMedia } from "./entry";

const NOW = Date.parse("2026-12-13T12:00:00Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const MINUTE = 60_000;
const HOUR = 60 * MINUTE;

describe("resume position", () => {
  it.each([
    ["10 minutes ago", 600, ago(10 * MINUTE), 600],
    ["just under an hour ago", 600, ago(HOUR - 1), 600],
    ["exactly an hour ago", 600, ago(HOUR), 585],
    ["2 hours ago", 600, ago(2 * HOUR), 585],
    ["3 days ago", 600, ago(72 * HOUR), 570],
    ["an unknown time", 600, null, 600],
    ["an unreadable time", 600, "yesterday-ish", 600],
    ["a time in the future", 600, new Date(NOW + HOUR).toISOString(), 600],
    ["a position shorter than the rewind", 10, ago(72 * HOUR), 0],
    ["no position", 0, ago(72 * HOUR), 0],
  ])("%s", (_case, position, lastPlayed, expected) => {
    expect(resumePosition(position, lastPlayed, NOW)).toBe(expected);
  });
});

describe("playback speed", () => {
  it.each([
    [1.5, 1.25, 1.5],
    [null, 1.25, 1.25],
    [undefined, undefined, 1],
    [0, 2, 2],
    [Number.NaN, -1, 1],
  ])("show %s, preference %s -> %s", (show, preference, expected) => {
    expect(effectiveSpeed(show, preference)).toBe(expected);
  });

  it("writes speeds with a point whatever the locale", () => {
    expect(speedLabel(1.25)).toBe("1.25×");
    expect(speedLabel(2)).toBe("2×");
  });
});

describe("progress worth reporting", () => {
  it.each([
    ["the first report", 3.9, null, 3],
    ["under 5 s from the last saved", 604.9, 600, null],
    ["5 s on", 605.2, 600, 605],
    ["5 s back (a seek backwards)", 595, 600, 595],
    ["a negative position", -1, 0, null],
    ["no position at all", Number.NaN, 0, null],
  ])("%s", (_case, position, lastSaved, expected) => {
    expect(progressToReport(position, lastSaved)).toBe(expected);
  });
});

describe("seek limits", () => {
  it("stops at the duration and at 0", () => {
    expect(clampPosition(1790 + 30, 1800)).toBe(1800);
    expect(clampPosition(-20, 1800)).toBe(0);
    expect(clampPosition(500, null)).toBe(500);
  });
});

describe("playback time", () => {
  it.each([
    [0, "0:00"],
    [5.9, "0:05"],
    [65, "1:05"],
    [3599, "59:59"],
    [3600, "1:00:00"],
    [3725, "1:02:05"],
    [Number.NaN, "0:00"],
    [null, "0:00"],
    [Number.POSITIVE_INFINITY, "0:00"],
  ])("%s s -> %s", (seconds, expected) => {
    expect(formatPlaybackTime(seconds)).toBe(expected);
  });

  it("tells how much of an episode is left", () => {
    expect(resumeLabel(600, 1800)).toBe("Resume · 20 min left");
    expect(resumeLabel(600, 4500)).toBe("Resume · 1 hr 5 min left");
    expect(resumeLabel(5, 45)).toBe("Resume · 40 sec left");
    expect(resumeLabel(0, 1800)).toBeNull();
    expect(resumeLabel(1800, 1800)).toBeNull();
  });
});

describe("video entries", () => {
  it.each([
    ["video/mp4", "https://x.test/a.mp3", true],
    ["audio/mpeg", "https://x.test/a.mp4", false],
    [null, "https://x.test/talk.MP4?token=1#t=3", true],
    [null, "https://x.test/clip.webm", true],
    [null, "https://x.test/show.mp3", false],
    [null, "https://x.test/mp4", false],
    [null, "https://x.test/a.mp3?format=.mp4", false],
    [null, null, false],
  ])("%s %s -> %s", (mime, address, expected) => {
    expect(isVideoMedia(mime, address)).toBe(expected);
  });
});

// [path, narrow mini player, compact player from 768 px up]
describe("player bar routes", () => {
  it.each([
    ["/", true, true],
    ["/inbox", true, true],
    ["/inbox/web", true, true],
    ["/podcasts/abc", true, true],
    ["/saved/unread", true, true],
    ["/articles/a1", false, true],
    ["/settings/account", false, true],
    ["/inboxes", false, true],
    ["/now-playing", false, false],
  ])("%s -> mini %s, compact %s", (path, mini, compact) => {
    expect(showsMiniPlayer(path)).toBe(mini);
    expect(showsCompactPlayer(path)).toBe(compact);
  });
});

describe("playback announcement", () => {
  const episode = { title: "Ep. 4" };
  it.each([
    [{ episode: null, isPlaying: false, error: null }, ""],
    [{ episode, isPlaying: true, error: null }, "Playing: Ep. 4"],
    [{ episode, isPlaying: false, error: null }, "Paused: Ep. 4"],
    [{ episode, isPlaying: false, error: "Playback error" }, "Playback error"],
  ])("%j -> %j", (state, expected) => {
    expect(playbackAnnouncement(state)).toBe(expected);
  });
});

describe("refused play requests", () => {
  it.each([
    [new DOMException("denied", "NotAllowedError"), "Playback was blocked by the browser. Tap play to continue."],
    [new DOMException("interrupted by a new load", "AbortError"), null],
    [new DOMException("no supported source", "NotSupportedError"), "no supported source"],
    [{}, "Playback error"],
  ])("%s -> %s", (error, expected) => {
    expect(playFailureText(error)).toBe(expected);
  });
});
