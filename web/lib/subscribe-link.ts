/**
 * The discovery address for a /subscribe hand-off link: `url`, `outlet` or
 * `podcast` (the first present), plus `source` and any `utm_*` keys.
 */
export function discoverAddressFor(search: string): string {
  const input = new URLSearchParams(search);
  const output = new URLSearchParams();
  for (const key of ["url", "outlet", "podcast"]) {
    const value = input.get(key);
    if (value) {
      output.set(key, value);
      break;
    }
  }
  for (const [key, value] of input) {
    if (key === "source" || key.startsWith("utm_")) output.append(key, value);
  }
  const query = output.toString();
  return query ? `/discover?${query}` : "/discover";
}
