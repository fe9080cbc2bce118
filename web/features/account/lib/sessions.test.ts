import { describe, expect, it } from "vitest";
import { describeUserAgent } from "./session-device";
import { toSessionRows } from "./session-rows";

const CHROME_LINUX =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";

describe("describeUserAgent", () => {
  it.each([
    ["Tarvine/0.17.1 (Linux)", "Tarvine on Linux", "generic", true],
    ["Tarvine/1.0.0-beta.2 (Fedora Linux)", "Tarvine on Fedora Linux", "generic", true],
    [CHROME_LINUX, "Chrome on Linux", "chrome", false],
    [
      `${CHROME_LINUX.replace("X11; Linux x86_64", "Windows NT 10.0; Win64; x64")} Edg/131.0.0.0`,
      "Edge on Windows",
      "edge",
      false,
    ],
    [`${CHROME_LINUX} OPR/115.0.0.0`, "Opera on Linux", "opera", false],
    ["Opera/9.80 (Windows NT 6.1) Presto/2.12.388", "Opera on Windows", "opera", false],
    [
      "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:133.0) Gecko/20100101 FireFox/133.0",
      "Firefox on Linux",
      "firefox",
      false,
    ],
    [
      "Mozilla/5.0 (Linux; Android 14; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/26.0 Chrome/122.0.0.0 Mobile Safari/537.36",
      "Samsung Internet on Android",
      "android",
      false,
    ],
    [
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15",
      "Safari on macOS",
      "safari",
      false,
    ],
    [
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1",
      "Safari on iOS",
      "safari",
      false,
    ],
    [
      "Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/120.0 Mobile/15E148 Safari/604.1",
      "Safari on iPadOS",
      "safari",
      false,
    ],
    ["curl/8.5.0 (Linux)", "Linux", "generic", false],
    ["SomeBot/1.0 Chrome/99", "Chrome", "chrome", false],
    ["", "Unknown Device", "generic", false],
    [null, "Unknown Device", "generic", false],
  ])("%s → %s", (ua, label, logo, isApp) => {
    const device = describeUserAgent(ua);
    expect(device.label).toBe(label);
    expect(device.icon).toBe(`/browsers/${logo}.svg`);
    expect(device.isApp).toBe(isApp);
  });

  it("does not take a browser that only mentions the program for the program", () => {
    expect(describeUserAgent(`${CHROME_LINUX} Tarvine/0.17.1 (Linux)`).label).toBe("Chrome on Linux");
  });
});

describe("toSessionRows", () => {
  it("puts the current session first, then the newest activity, an unreadable time last", () => {
    const rows = toSessionRows([
      { id: "old", isCurrent: false, updatedAt: "2026-01-01T10:00:00Z", userAgent: null, ipAddress: null },
      { id: "broken", isCurrent: false, updatedAt: "not a time", userAgent: null, ipAddress: null },
      {
        id: "mine",
        isCurrent: true,
        updatedAt: "2025-06-01T10:00:00Z",
        userAgent: "Tarvine/0.17.1 (Linux)",
        ipAddress: "127.0.0.1",
      },
      { id: "new", isCurrent: false, updatedAt: "2026-03-01T10:00:00Z", userAgent: null, ipAddress: null },
    ]);
    expect(rows.map((r) => r.id)).toEqual(["mine", "new", "old", "broken"]);
    expect(rows[0]).toMatchObject({ current: true, device: { label: "Tarvine on Linux" }, ip_address: "127.0.0.1" });
  });
});
