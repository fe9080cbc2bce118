import { describe, expect, it } from "vitest";
import { compactTime } from "./compact-time";
import { readerAction, type KeyContext } from "./keys";
import { narrationErrorMessage, narrationButtonLabel, playableVersion } from "./narration";
import { neighbours } from "./neighbours";
import { swipeDirection } from "./swipe";
import { createFailureMessage, notesError, openSuggestions, splitChoices } from "./tags";
import { translateButtonLabel, translationErrorMessage, translationOffered } from "./translation";

describe("compact publication time", () => {
  const now = new Date(2026, 2, 20, 15, 30);
  it.each([
    [new Date(2026, 2, 20, 15, 29, 30), "just now"],
    [new Date(2026, 2, 20, 14, 45), "45m ago"],
    [new Date(2026, 2, 19, 16, 0), "23h ago"],
    [new Date(2026, 2, 19, 9, 0), "yesterday"],
    [new Date(2026, 2, 13, 9, 0), "7d ago"],
    [new Date(2026, 2, 12, 9, 5), "Mar 12 9:05 AM"],
    [new Date(2025, 2, 1, 21, 5), "Mar 1, 2025 9:05 PM"],
  ])("%s", (date, text) => {
    expect(compactTime(date.toISOString(), now)).toBe(text);
  });
  it("uses the 24-hour clock when asked, and shows nothing for an unreadable time", () => {
    expect(compactTime(new Date(2025, 2, 1, 21, 5).toISOString(), now, "24h")).toBe("Mar 1, 2025 21:05");
    expect(compactTime("not a date", now)).toBe("");
  });
});

describe("reader keys", () => {
  const base: KeyContext = {
    key: "j",
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    typing: false,
    dialogOpen: false,
    busy: false,
    global: false,
    translationOffered: true,
  };
  it.each<[Partial<KeyContext>, string | null]>([
    [{}, "next"],
    [{ key: "K" }, "previous"],
    [{ key: "l" }, "translate"],
    [{ key: "l", translationOffered: false }, null],
    [{ ctrlKey: true }, null],
    [{ altKey: true }, null],
    [{ typing: true }, null],
    [{ dialogOpen: true, key: "n" }, null],
    [{ busy: true }, null],
    [{ global: true, key: "s" }, null],
    [{ global: true, key: "t" }, null],
    [{ global: true, key: "v" }, "source"],
    [{ global: true }, "next"],
    [{ key: "x" }, null],
  ])("%j", (change, action) => {
    expect(readerAction({ ...base, ...change })).toBe(action);
  });
});

describe("neighbours", () => {
  it.each([
    [["a", "b", "c"], "b", false, { previousId: "a", nextId: "c", hasPrevious: true, hasNext: true, needsPage: false }],
    [
      ["a", "b", "c"],
      "a",
      false,
      { previousId: null, nextId: "b", hasPrevious: false, hasNext: true, needsPage: false },
    ],
    [
      ["a", "b", "c"],
      "c",
      false,
      { previousId: "b", nextId: null, hasPrevious: true, hasNext: false, needsPage: false },
    ],
    [["a", "b", "c"], "c", true, { previousId: "b", nextId: null, hasPrevious: true, hasNext: true, needsPage: true }],
    [["a"], "z", true, { previousId: null, nextId: null, hasPrevious: false, hasNext: false, needsPage: false }],
  ])("%j at %s (more %s)", (ids, id, more, expected) => {
    expect(neighbours(ids, id, more)).toMatchObject(expected);
  });
});

describe("tags and notes", () => {
  it("creates the typed names and keeps the ids", () => {
    const id = "0b7c9e1e-4a8e-4c53-9d0f-2f1f7d1e8a11";
    expect(
      splitChoices([
        { value: id, label: "Work" },
        { value: "Fresh", label: " Fresh " },
        { value: "", label: " " },
      ]),
    ).toEqual({ existing: [id], toCreate: ["Fresh"] });
    expect(createFailureMessage(["a"])).toBe("Failed to create tag: a");
    expect(createFailureMessage(["a", "b"])).toBe("Failed to create tags: a, b");
  });
  it("suggests only names not chosen, without case and without repeats", () => {
    expect(openSuggestions(["Rust", "rust", "Go", "work"], [{ value: "x", label: "Work" }])).toEqual(["Rust", "Go"]);
  });
  it("accepts 800 characters and refuses 801", () => {
    expect(notesError("x".repeat(800))).toBeNull();
    expect(notesError("x".repeat(801))).toBe("Notes must be 800 characters or less");
  });
});

describe("translation", () => {
  it.each([
    [{ plain: true, global: false, language: "es", userLanguage: "en" }, true],
    [{ plain: true, global: false, language: "en-GB", userLanguage: "en" }, false],
    [{ plain: true, global: false, language: null, userLanguage: "en" }, false],
    [{ plain: false, global: false, language: "es", userLanguage: "en" }, false],
    [{ plain: true, global: true, language: "es", userLanguage: "en" }, false],
  ])("offered for %j: %s", (args, offered) => {
    expect(translationOffered(args)).toBe(offered);
  });
  it.each([
    [{ busy: true, showingTranslation: true, language: "es" }, "Translating…"],
    [{ busy: false, showingTranslation: true, language: "es-MX" }, "Translated from Español"],
    [{ busy: false, showingTranslation: true, language: "nl" }, "Translated from NL"],
    [{ busy: false, showingTranslation: true, language: null }, "Translated"],
    [{ busy: false, showingTranslation: false, language: "es" }, "Translate"],
  ])("button %j", (args, label) => {
    expect(translateButtonLabel(args)).toBe(label);
  });
  it.each([
    [{ message: "Article too long to translate", status: 400 }, "Article is too long to translate"],
    [{ message: "Only articles can be translated", status: 400 }, "Only articles can be translated"],
    [{ message: "HTTP 422", status: 422 }, "This article has no translatable text"],
    [{ message: "HTTP 503", status: 503 }, "Translation is unavailable right now"],
  ])("error %j", (error, text) => {
    expect(translationErrorMessage(Object.assign(new Error(error.message), { status: error.status }))).toBe(text);
  });
});

describe("narration", () => {
  it.each([
    [{ status: 429, message: "too long" }, "Generating audio too fast. Try again shortly."],
    [{ status: 400, message: "Text too long" }, "Article is too long to narrate"],
    [{ status: 400, message: "No voice for xx" }, "No voice available for this language yet"],
    [{ status: 400, message: "Translate before listening" }, "Translate the article before listening"],
    [{ status: 400, message: "Videos don't support narration" }, "Video and social articles don't support narration"],
    [{ status: 422, message: "HTTP 422" }, "Article has no narratable content"],
    [{ status: 500, message: "boom" }, "Audio narration is unavailable right now"],
  ])("error %j", (error, text) => {
    expect(narrationErrorMessage(error)).toBe(text);
  });
  it("plays a cached version only when it is ready for the same surface", () => {
    expect(playableVersion({ status: "ready", url: "https://a/x.mp3", surface: "content" }, "content")).toBe(true);
    expect(playableVersion({ status: "ready", url: "https://a/x.mp3", surface: "content" }, "full_content")).toBe(
      false,
    );
    expect(playableVersion({ status: "pending", url: null }, "content")).toBe(false);
    expect(narrationButtonLabel({ playing: false, waiting: true })).toBe("Generating audio");
  });
});

describe("swipe", () => {
  it.each([
    [-50, 0, "next"],
    [50, 10, "previous"],
    [-49, 0, null],
    [-60, 80, null],
    [70, -70, null],
  ])("dx %d, dy %d", (dx, dy, direction) => {
    expect(swipeDirection(dx, dy)).toBe(direction);
  });
});
