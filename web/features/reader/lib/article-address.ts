// The reader's own address for an item, keeping the surface it was opened from.

export function articleAddress(id: string, surface: string | null): string {
  return `/articles/${encodeURIComponent(id)}${surface ? `?surface=${encodeURIComponent(surface)}` : ""}`;
}

export function currentSurface(): string | null {
  return typeof window === "undefined" ? null : new URLSearchParams(window.location.search).get("surface");
}
