// The translation offer, the button's words and the messages for each way a
// translation can fail.

import type { ApiError } from "@/lib/api/errors";

export type TranslationStatus =
  "ready" | "pending" | "same_language" | "not_available" | "not_requested" | "failed" | (string & {});

/** The service's translation of an item, as POST /translate and GET /translation answer. */
export interface Translation {
  status: TranslationStatus;
  title?: string | null;
  body?: string | null;
  summary?: string | null;
  truncated?: boolean;
  source_language?: string | null;
  target_language?: string | null;
  message?: string | null;
}

/** The names of the languages the preferences offer, by primary subtag. */
const LANGUAGE_NAMES: Record<string, string> = {
  en: "English",
  es: "Español",
  fr: "Français",
  de: "Deutsch",
  it: "Italiano",
  pt: "Português",
  ru: "Русский",
  zh: "中文",
  ja: "日本語",
  ko: "한국어",
};

export function primarySubtag(language: string | null | undefined): string | null {
  const subtag = language?.trim().split(/[-_]/, 1)[0]?.toLowerCase();
  return subtag ? subtag : null;
}

export function languageName(language: string | null | undefined): string | null {
  const subtag = primarySubtag(language);
  if (!subtag) return null;
  return LANGUAGE_NAMES[subtag] ?? subtag.toUpperCase();
}

/** Offered for a plain, non-global article whose language differs from the reader's. */
export function translationOffered(args: {
  plain: boolean;
  global: boolean;
  language: string | null | undefined;
  userLanguage: string;
}): boolean {
  const article = primarySubtag(args.language);
  return args.plain && !args.global && article !== null && article !== primarySubtag(args.userLanguage);
}

export function translateButtonLabel(args: {
  busy: boolean;
  showingTranslation: boolean;
  language: string | null | undefined;
}): string {
  if (args.busy) return "Translating…";
  if (args.showingTranslation) {
    const name = languageName(args.language);
    return name ? `Translated from ${name}` : "Translated";
  }
  return "Translate";
}

export const TRANSLATION_TIMEOUT_MS = 90_000;

/** What a failed translate request tells the user. */
export function translationErrorMessage(error: Pick<ApiError, "message" | "status"> | Error): string {
  const message = error.message ?? "";
  if (message.includes("too long")) return "Article is too long to translate";
  if (message.includes("Only articles")) return "Only articles can be translated";
  if ((error as { status?: number }).status === 422) return "This article has no translatable text";
  return "Translation is unavailable right now";
}
