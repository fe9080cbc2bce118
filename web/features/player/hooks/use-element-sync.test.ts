// @vitest-environment jsdom
import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePlayerStore } from "../store/player-store";
import { useElementSync } from "./use-element-sync";

let visibility: DocumentVisibilityState = "visible";

beforeEach(() => {
  usePlayerStore.getState().reset();
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** An element past its first position report, whose time the test sets. */
function playingElement() {
  const element = document.createElement("audio");
  let time = 0;
  Object.defineProperty(element, "currentTime", { get: () => time, set: (t: number) => (time = t) });
  element.load = () => {};
  renderHook(() => useElementSync(element, { onPause: () => {}, onEnded: () => {} }));
  element.dispatchEvent(new Event("loadedmetadata"));
  return {
    at(seconds: number, event: string) {
      time = seconds;
      element.dispatchEvent(new Event(event));
    },
  };
}

const stored = () => usePlayerStore.getState().currentTime;

describe("the element's position in the store", () => {
  it("follows every time update while the page is shown", () => {
    const element = playingElement();
    element.at(12.5, "timeupdate");
    expect(stored()).toBe(12.5);
  });

  it("is left alone by time updates while the page is hidden, and catches up when it is shown", () => {
    const element = playingElement();
    visibility = "hidden";
    element.at(12.5, "timeupdate");
    element.at(13, "timeupdate");
    expect(stored()).toBe(0);
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(stored()).toBe(13);
  });

  // What a hidden page still hears about: the desktop's media keys pause and seek it.
  it.each([
    ["a pause", "pause", 7],
    ["a seek", "seeked", 30],
  ])("takes %s while the page is hidden", (_, event, seconds) => {
    const element = playingElement();
    visibility = "hidden";
    element.at(seconds, event);
    expect(stored()).toBe(seconds);
  });
});
