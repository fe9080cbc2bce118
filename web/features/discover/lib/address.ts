// Whether what the user typed into the search field is an address to
// subscribe to rather than words to look for.

const SCHEME = /^https?:\/\//i;

/**
 * An address is at least 4 characters with no space, and either starts with
 * http:// or https:// or has a dot somewhere other than at either end.
 */
export function isFeedAddress(text: string): boolean {
  const t = text.trim();
  if (t.length < 4 || /\s/.test(t)) return false;
  if (SCHEME.test(t)) return true;
  const dot = t.indexOf(".", 1);
  return dot > 0 && dot < t.length - 1;
}

/** The address with "https://" in front when it has no scheme of its own. */
export function withScheme(address: string): string {
  const t = address.trim();
  return SCHEME.test(t) ? t : `https://${t}`;
}

/** The address as the subscribe messages show it: its first 40 characters. */
export const shortAddress = (address: string) => Array.from(address).slice(0, 40).join("");
