import { describe, expect, it } from "vitest";
import { EMPTY_FILTER } from "@/features/articles";
import { filterFromQueryData, toQueryData, type FilterValues, type QueryData } from "./query-data";

const { activeSavedSearchId: _id, activeSavedSearchName: _name, ...DEFAULTS } = EMPTY_FILTER;
const filter = (values: Partial<FilterValues>): FilterValues => ({ ...DEFAULTS, ...values });
const feed = { label: "Loopback Daily", value: "f1" };
const tag = { label: "rust", value: "t1" };

describe("toQueryData", () => {
  it.each<[string, Partial<FilterValues>, QueryData]>([
    ["writes nothing for the default filter", {}, {}],
    [
      "writes the query with both search options",
      { q: " rust ", include_body: true },
      {
        query: "rust",
        include_global: false,
        include_body: true,
      },
    ],
    [
      "leaves the search options out without a query",
      { include_global: true, include_body: true, is_saved: "true" },
      {
        is_saved: "true",
      },
    ],
    [
      "writes read and saved state only when not all",
      { is_read: "unread", is_saved: "false" },
      {
        is_read: "unread",
        is_saved: "false",
      },
    ],
    [
      "writes the pickers' ids beside their options",
      { subscriptionOptions: [feed], tagOptions: [tag] },
      {
        subscription_ids: ["f1"],
        subscription_options: [feed],
        tag_ids: ["t1"],
        tag_options: [tag],
      },
    ],
    ["writes the dates that are set", { from_date: "2026-01-01" }, { from_date: "2026-01-01" }],
  ])("%s", (_case, values, expected) => {
    expect(toQueryData(filter(values))).toEqual(expected);
  });
});

describe("filterFromQueryData", () => {
  it.each<[string, unknown, Partial<FilterValues>]>([
    ["saved-only applies without a query", { is_saved: "true" }, { is_saved: "true" }],
    ["a query searches the body unless it was told not to", { query: "rust" }, { q: "rust", include_body: true }],
    [
      "a stored body switch is kept",
      { query: "rust", include_body: false, include_global: true },
      {
        q: "rust",
        include_body: false,
        include_global: true,
      },
    ],
    ["search options without a query are dropped", { include_global: true, include_body: true }, {}],
    [
      "ids without options become options labelled by their id",
      { folder_ids: ["d1"] },
      {
        folderOptions: [{ label: "d1", value: "d1" }],
      },
    ],
    [
      "fields of the wrong kind count as absent",
      {
        query: 7,
        is_read: "sometimes",
        is_saved: true,
        tag_options: [null, { label: "x" }, "t"],
        from_date: 20260101,
      },
      {},
    ],
    ["a record without query_data is the default filter", null, {}],
  ])("%s", (_case, queryData, expected) => {
    expect(filterFromQueryData(queryData)).toEqual(filter(expected));
  });

  it("gives back the filter it was recorded from", () => {
    const original = filter({
      q: "loopback radio",
      include_body: true,
      include_global: true,
      is_read: "read",
      is_saved: "true",
      subscriptionOptions: [feed],
      tagOptions: [tag],
      folderOptions: [{ label: "News", value: "d1" }],
      from_date: "2026-01-01",
      to_date: "2026-02-01",
    });
    // Through JSON, as the service keeps it.
    expect(filterFromQueryData(JSON.parse(JSON.stringify(toQueryData(original))))).toEqual(original);
  });
});
