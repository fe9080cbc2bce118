// What choosing a result in the palette does. The split layout keeps the
// reader beside the list, so an article opens there rather than on its own.

import { resultHref, type SavedSearch, type SearchResult } from "@/features/search";

export type PaletteAction =
  | { kind: "navigate"; href: string }
  | { kind: "select-article"; result: Extract<SearchResult, { type: "article" }> }
  | { kind: "apply"; search: SavedSearch };

export function paletteAction(result: SearchResult, splitActive: boolean): PaletteAction {
  if (result.type === "saved_search") return { kind: "apply", search: result.data };
  if (result.type === "article" && splitActive) return { kind: "select-article", result };
  return { kind: "navigate", href: resultHref(result) ?? "/search" };
}
