import { describe, expect, it, vi } from "vitest";
import { publishMediaSession, type MediaSessionFacts } from "./media-session";
import { entryFromQueue } from "./entry";

class FakeSession {
  metadata: unknown = null;
  playbackState = "none";
  position: MediaPositionState | null = null;
  handlers = new Map<string, MediaSessionActionHandler | null>();
  setActionHandler(action: string, handler: MediaSessionActionHandler | null) {
    this.handlers.set(action, handler);
  }
  setPositionState(state: MediaPositionState) {
    this.position = state;
  }
  run(action: string, details: Partial<MediaSessionActionDetails> = {}) {
    this.handlers.get(action)?.({ action, ...details } as MediaSessionActionDetails);
  }
}

globalThis.MediaMetadata ??= class {
  constructor(init: MediaMetadataInit) {
    Object.assign(this, init);
  }
} as unknown as typeof MediaMetadata;

const episode = {
  ...entryFromQueue({
    item_id: "e1",
    item_type: "episode",
    title: "Episode one",
    audio_url: "https://pod.test/e1.mp3",
    subscription_title: "The Show",
    artwork_url: "https://pod.test/art.png",
  }),
};

function publish(overrides: Partial<MediaSessionFacts> = {}) {
  const session = new FakeSession();
  const facts: MediaSessionFacts = {
    episode,
    isPlaying: true,
    currentTime: 100,
    duration: 120,
    playbackRate: 1.5,
    pause: vi.fn(),
    resume: vi.fn(),
    seek: vi.fn(),
    ...overrides,
  };
  publishMediaSession(facts, session as unknown as MediaSession);
  return { session, facts };
}

describe("the desktop media session", () => {
  it("describes the entry, its state and position through the relay", () => {
    const { session } = publish({ currentTime: 130 });
    expect(session.metadata).toMatchObject({ title: "Episode one", artist: "The Show", album: "The Show" });
    expect((session.metadata as MediaMetadataInit).artwork?.[0].src).toMatch(/^\/(images|_image)\/[A-Za-z0-9_-]+$/);
    expect(session.playbackState).toBe("playing");
    expect(session.position).toEqual({ duration: 120, playbackRate: 1.5, position: 120 });
  });

  it("answers the controls, seeking within the entry", () => {
    const { session, facts } = publish({ currentTime: 100 });
    session.run("pause");
    session.run("stop");
    expect(facts.pause).toHaveBeenCalledTimes(2);
    session.run("play");
    expect(facts.resume).toHaveBeenCalledTimes(1);
    session.run("seekforward");
    session.run("seekbackward", { seekOffset: 5 });
    session.run("seekto", { seekTime: 500 });
    expect(vi.mocked(facts.seek).mock.calls).toEqual([[120], [95], [120]]);
    const early = publish({ currentTime: 10 });
    early.session.run("seekbackward");
    expect(early.facts.seek).toHaveBeenCalledWith(0);
  });

  it("offers the next track only when the queue has one", () => {
    expect(publish().session.handlers.get("nexttrack")).toBeNull();
    const next = vi.fn();
    publish({ nextTrack: next }).session.run("nexttrack");
    expect(next).toHaveBeenCalled();
  });

  it("is cleared when nothing is loaded", () => {
    const { session } = publish({ episode: null });
    expect(session.metadata).toBeNull();
    expect(session.playbackState).toBe("none");
    expect(session.handlers.get("play")).toBeNull();
  });
});
