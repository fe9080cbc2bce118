// Google News topic feeds: the edition that fits the user's language and
// country, the feed address for a topic, and recognising such an address.

interface LanguageEditions {
  /** The country of the language's default edition. */
  default: string;
  /** Further countries with an edition in this language. */
  countries: string[];
}

const EDITIONS: Record<string, LanguageEditions> = {
  en: { default: "US", countries: ["AU", "CA", "GB", "IE", "IN", "NG", "SG", "ZA"] },
  de: { default: "DE", countries: ["AT", "CH"] },
  es: { default: "ES", countries: ["AR", "CL", "CO", "MX", "US"] },
  fr: { default: "FR", countries: ["BE", "CA", "CH"] },
  pt: { default: "BR", countries: ["PT"] },
  it: { default: "IT", countries: [] },
  ja: { default: "JP", countries: [] },
  ko: { default: "KR", countries: [] },
  ru: { default: "RU", countries: [] },
  zh: { default: "CN", countries: [] },
};

const COUNTRY_NAMES: Record<string, string> = {
  AT: "Austria",
  AU: "Australia",
  BE: "Belgium",
  CA: "Canada",
  CH: "Switzerland",
  CL: "Chile",
  CO: "Colombia",
  GB: "UK",
  IE: "Ireland",
  IN: "India",
  MX: "Mexico",
  NG: "Nigeria",
  PT: "Portugal",
  SG: "Singapore",
  US: "United States",
  ZA: "South Africa",
};

export const MAX_TOPIC_LENGTH = 200;

export interface Edition {
  language: string;
  country: string;
  /** "<country>:<language>", the edition's id in the address. */
  ceid: string;
  label: string;
}

/** The edition for a language (unknown: English) and a country (without an edition there: the language's default). */
export function googleNewsEdition(language: string | null | undefined, country: string | null | undefined): Edition {
  const lang = (language ?? "").toLowerCase().split("-")[0];
  const code = Object.hasOwn(EDITIONS, lang) ? lang : "en";
  const editions = EDITIONS[code];
  const wanted = (country ?? "").toUpperCase();
  const chosen = editions.countries.includes(wanted) ? wanted : editions.default;
  const label = chosen === editions.default ? "Google News" : `Google News · ${COUNTRY_NAMES[chosen] ?? chosen}`;
  return { language: code, country: chosen, ceid: `${chosen}:${code}`, label };
}

/** The feed address of a topic (trimmed, at most 200 characters) in an edition; null for an empty topic. */
export function googleNewsAddress(topic: string, edition: Edition): string | null {
  const text = Array.from(topic.trim()).slice(0, MAX_TOPIC_LENGTH).join("");
  if (!text) return null;
  const query = new URLSearchParams({ q: text, hl: edition.language, gl: edition.country, ceid: edition.ceid });
  return `https://news.google.com/rss/search?${query.toString()}`;
}

export const GOOGLE_NEWS_BADGE = "/assets/brands/google-news.svg";

/** The topic of a Google News address, or null when the address is not one. */
export function googleNewsTopic(address: string): string | null {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.hostname !== "news.google.com") return null;
  if (!url.pathname.includes("/rss/search") && url.pathname !== "/search") return null;
  return url.searchParams.get("q");
}
