// The navigation entries and the rule for which one is current.

export interface NavEntry {
  label: string;
  href: string;
}

export const PRIMARY_NAV: NavEntry[] = [
  { label: "At a Glance", href: "/" },
  { label: "Inbox", href: "/inbox" },
  { label: "Podcasts", href: "/podcasts" },
  { label: "Saved", href: "/saved" },
];

export const MANAGEMENT_NAV: NavEntry[] = [
  { label: "Organization", href: "/organization" },
  { label: "Automation", href: "/automation" },
];

/** Where new sources and everything already read are found; the bottom bar carries them too. */
export const FIND_NAV: NavEntry[] = [
  { label: "Discover", href: "/discover" },
  { label: "Search", href: "/search" },
];

export const BOTTOM_NAV: NavEntry[] = [
  { label: "Inbox", href: "/inbox" },
  { label: "Saved", href: "/saved" },
  { label: "Discover", href: "/discover" },
  { label: "Search", href: "/search" },
];

/**
 * The entry is current when its address equals the path or begins it (as a
 * whole component); the start page only by equality.
 */
export function isCurrentEntry(href: string, pathname: string): boolean {
  const path = pathname.length > 1 ? pathname.replace(/\/+$/, "") : pathname;
  if (href === "/") return path === "/";
  return path === href || path.startsWith(`${href}/`);
}

export type WidthClass = "narrow" | "medium" | "wide" | "xwide";

export function widthClass(width: number): WidthClass {
  if (width < 768) return "narrow";
  if (width < 1024) return "medium";
  if (width < 1280) return "wide";
  return "xwide";
}

export type SidebarMode = "bottom-bar" | "compact" | "full";

/** Which navigation the frame shows at a width; the full sidebar needs more room while list and reader share the window. */
export function sidebarMode(width: number, splitActive: boolean): SidebarMode {
  if (width < 768) return "bottom-bar";
  const fullFrom = splitActive ? 1280 : 1024;
  return width >= fullFrom ? "full" : "compact";
}

const LIST_PREFIXES = ["/inbox", "/feeds", "/folders", "/tags", "/saved"];

/** Routes drawn in the split layout (list beside reader) when the user chose it. */
export function isSplitRoute(pathname: string): boolean {
  return LIST_PREFIXES.some((prefix) => isCurrentEntry(prefix, pathname));
}
