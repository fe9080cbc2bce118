import { describe, expect, it } from "vitest";
import { EMPTY_FILTER, settleFilter, type FilterState } from "./filter";

const applied = { activeSavedSearchId: "s1", activeSavedSearchName: "Rust" };

describe("settleFilter", () => {
  it.each<[string, Partial<FilterState>, string | null]>([
    ["keeps the saved search while a query narrows it", { q: "rust" }, "s1"],
    ["keeps it while only the saved-state filter is set", { is_saved: "true" }, "s1"],
    ["keeps it while only a date is set", { to_date: "2026-01-01" }, "s1"],
    ["forgets it once every filter is back at its default", {}, null],
    ["counts a blank query as no filter", { q: "   " }, null],
    // Include-body alone narrows nothing: the query it qualifies is gone.
    ["forgets it when only a search option is left", { include_body: true }, null],
  ])("%s", (_name, values, activeId) => {
    const settled = settleFilter({ ...EMPTY_FILTER, ...applied, ...values });
    expect(settled.activeSavedSearchId).toBe(activeId);
    expect(settled.activeSavedSearchName).toBe(activeId === null ? null : "Rust");
  });
});
