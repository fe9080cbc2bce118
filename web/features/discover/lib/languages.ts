// The languages Discover offers as search filters, and the one it starts with.

export const LANGUAGES = [
  { code: "en", name: "English" },
  { code: "es", name: "Spanish" },
  { code: "fr", name: "French" },
  { code: "de", name: "German" },
  { code: "pt", name: "Portuguese" },
  { code: "ru", name: "Russian" },
  { code: "zh", name: "Chinese" },
  { code: "ar", name: "Arabic" },
  { code: "ja", name: "Japanese" },
  { code: "it", name: "Italian" },
  { code: "nl", name: "Dutch" },
  { code: "ko", name: "Korean" },
] as const;

const INITIAL = new Set(["en", "es", "fr", "de", "pt"]);

/** The web view's language (primary subtag) when it is one Discover starts with; otherwise none. */
export function initialLanguage(viewLanguage: string | null | undefined): string | null {
  const primary = (viewLanguage ?? "").toLowerCase().split(/[-_]/)[0];
  return INITIAL.has(primary) ? primary : null;
}

/** The languages whose code or name starts with the search words, for the suggestions above the results. */
export function matchingLanguages(text: string): { code: string; name: string }[] {
  const t = text.trim().toLowerCase();
  if (t.length < 2) return [];
  return LANGUAGES.filter((l) => l.name.toLowerCase().startsWith(t) || l.code === t);
}
