import { describe, expect, it } from "vitest";
import { ApiError } from "@/lib/api/errors";
import { loadFailure } from "./reader-states";

describe("what the reader says instead of an article", () => {
  it.each([
    // The shell's answer for an article never kept: not an error, even though the page is offline.
    [
      "never kept, offline",
      new ApiError("Not available offline", { status: 503, code: "NOT_AVAILABLE_OFFLINE" }),
      true,
      "Not available offline",
    ],
    ["no answer at all, offline", new ApiError("Network error", { code: "NETWORK_ERROR" }), true, "Offline"],
    [
      "the service's own 503, online",
      new ApiError("Down", { status: 503, code: "UNAVAILABLE" }),
      false,
      "Failed to load",
    ],
    ["gone", new ApiError("Item not found", { status: 404, code: "NOT_FOUND" }), false, "Article no longer available"],
  ])("%s", (_label, error, offline, title) => {
    expect(loadFailure(error, offline).title).toBe(title);
  });
});
