// How a signed-in session is shown: which program on which system, worked out
// from the user agent the session was created with.

export interface SessionDevice {
  browser: string;
  os: string;
  /** The desktop program itself rather than a web browser. */
  isApp: boolean;
  label: string;
  /** A picture under /browsers/. */
  icon: string;
}

const APP_AGENT = /^Tarvine\/[^\s()]+ \(([^)]*)\)$/;

// First match wins: Edge and Opera also name Chrome, and Chrome names Safari.
const BROWSERS: [test: (ua: string) => boolean, name: string][] = [
  [(ua) => ua.includes("Edg/"), "Edge"],
  [(ua) => ua.includes("OPR/") || ua.includes("Opera"), "Opera"],
  [(ua) => ua.toLowerCase().includes("firefox"), "Firefox"],
  [(ua) => ua.includes("SamsungBrowser"), "Samsung Internet"],
  [(ua) => ua.includes("Chrome/"), "Chrome"],
  [(ua) => ua.includes("Safari/"), "Safari"],
];

// iPhones and iPads also say "Mac OS X", and Android says "Linux": the order matters.
const SYSTEMS: [test: (ua: string) => boolean, name: string][] = [
  [(ua) => ua.includes("Windows NT"), "Windows"],
  [(ua) => ua.includes("iPhone"), "iOS"],
  [(ua) => ua.includes("iPad"), "iPadOS"],
  [(ua) => ua.includes("Macintosh") || ua.includes("Mac OS"), "macOS"],
  [(ua) => ua.includes("Android"), "Android"],
  [(ua) => ua.includes("Linux"), "Linux"],
];

const LOGOS = ["chrome", "firefox", "safari", "edge", "opera"];

function firstMatch(table: [(ua: string) => boolean, string][], ua: string): string {
  return table.find(([test]) => test(ua))?.[1] ?? "";
}

function iconFor(browser: string, isApp: boolean): string {
  const name = browser.toLowerCase();
  if (isApp || !name) return "/browsers/generic.svg";
  if (name.includes("android") || name.includes("samsung")) return "/browsers/android.svg";
  const logo = LOGOS.find((l) => name.includes(l));
  return `/browsers/${logo ?? "generic"}.svg`;
}

export function describeUserAgent(userAgent: string | null | undefined): SessionDevice {
  const ua = userAgent ?? "";
  const app = APP_AGENT.exec(ua.trim());
  const isApp = app !== null;
  const browser = isApp ? "Tarvine" : firstMatch(BROWSERS, ua);
  const os = isApp ? app[1] : firstMatch(SYSTEMS, ua);
  const label = browser && os ? `${browser} on ${os}` : browser || os || "Unknown Device";
  return { browser, os, isApp, label, icon: iconFor(browser, isApp) };
}
