import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { blocksLinksOffline, failsFastOffline, noteShellAnswer, offlineBannerText, offlineChangesToasts } from "./kept";
import { handleNetworkStatus, resetMonitorForTests } from "./monitor";
import { useNetworkStore } from "./store";
import { SHELL_API_GLOBAL } from "../shell/bridge";

// A window with a shell bridge that records the commands the page invokes.
function installShell() {
  const invoked: string[] = [];
  vi.stubGlobal(
    "window",
    Object.assign(new EventTarget(), {
      [SHELL_API_GLOBAL]: {
        invoke: (cmd: string) => {
          invoked.push(cmd);
          return Promise.resolve(null);
        },
        event: { listen: async () => () => undefined },
      },
    }),
  );
  return invoked;
}

beforeEach(() => {
  resetMonitorForTests();
  useNetworkStore.setState({ isOnline: true, wasConnected: true, justReconnected: false, keptAt: null });
});
afterEach(() => vi.unstubAllGlobals());

describe("answers the shell gave from this computer", () => {
  it("turns the page offline, starts the monitor once and remembers when it was kept", async () => {
    const invoked = installShell();
    noteShellAnswer({ "x-tarvine-offline": "kept", "x-tarvine-kept-at": "2026-12-14T06:00:00Z" });
    noteShellAnswer({ "x-tarvine-offline": "missing" });
    await Promise.resolve();
    const state = useNetworkStore.getState();
    expect(state.isOnline).toBe(false);
    expect(state.keptAt).toBe("2026-12-14T06:00:00Z");
    expect(invoked).toEqual(["start_health_monitor"]);

    // Back online, the note goes.
    handleNetworkStatus({ online: true });
    expect(useNetworkStore.getState().keptAt).toBeNull();
  });

  it("leaves the page as it is for an answer of the service", () => {
    const invoked = installShell();
    noteShellAnswer({ "retry-after": "3", "content-type": "application/json" });
    expect(useNetworkStore.getState().isOnline).toBe(true);
    expect(invoked).toEqual([]);
  });

  it.each([
    ["a read, in the shell, offline", true, false, "GET", "/v1/items?limit=50", false],
    ["an item change, in the shell, offline", true, false, "PATCH", "/v1/items/7", false],
    ["a bulk item change, in the shell, offline", true, false, "patch", "/v1/items", false],
    ["a preference change, in the shell, offline", true, false, "PATCH", "/v1/user/preferences", true],
    ["a nested item path, in the shell, offline", true, false, "PATCH", "/v1/items/7/tags", true],
    ["mark all read, in the shell, offline", true, false, "PUT", "/v1/items", true],
    ["a translation asked for, in the shell, offline", true, false, "POST", "/v1/items/7/translate", false],
    ["a narration asked for, in the shell, offline", true, false, "POST", "/v1/items/7/tts", false],
    ["another item action, in the shell, offline", true, false, "POST", "/v1/items/7/read-later", true],
    ["anything, in the shell, online", true, true, "POST", "/v1/discovery", false],
    ["a read, in a browser, offline", false, false, "GET", "/v1/items", true],
    ["a read, in a browser, online", false, true, "GET", "/v1/items", false],
  ])("fails fast: %s", (_label, shell, online, method, path, fails) => {
    if (shell) installShell();
    else vi.stubGlobal("window", new EventTarget());
    useNetworkStore.setState({ isOnline: online });
    expect(failsFastOffline(method, path)).toBe(fails);
  });

  it.each([
    ["a kept list, in the shell, offline", true, false, "/inbox", false],
    ["an article, in the shell, offline", true, false, "/item/7?from=inbox", false],
    ["the glance, in the shell, offline", true, false, "/", false],
    ["a saved list with its tab, in the shell, offline", true, false, "/saved?tab=unread", false],
    ["account settings, in the shell, offline", true, false, "/settings/account", true],
    ["automation, in the shell, offline", true, false, "/automation/webhooks", true],
    ["discover, in the shell, offline", true, false, "/discover", true],
    ["a screen named like a never-kept one, in the shell, offline", true, false, "/settingsx", false],
    ["automation, in the shell, online", true, true, "/automation/webhooks", false],
    ["a kept list, in a browser, offline", false, false, "/inbox", true],
    ["a kept list, in a browser, online", false, true, "/inbox", false],
  ])("blocks an in-app link: %s", (_label, shell, online, href, blocked) => {
    if (shell) installShell();
    else vi.stubGlobal("window", new EventTarget());
    useNetworkStore.setState({ isOnline: online });
    expect(blocksLinksOffline(href)).toBe(blocked);
  });
});

describe("the report of the changes made offline", () => {
  it.each([
    ["nothing happened", { applied: 0, left: 0, refused: [] }, []],
    ["all sent", { applied: 2, left: 0, refused: [] }, [{ error: false, text: "2 changes made offline were sent" }]],
    [
      "one refused, one left",
      { applied: 1, left: 1, refused: [{ method: "PATCH", path: "/v1/items/9", message: "Item not found" }] },
      [
        { error: true, text: "A change made offline could not be applied: Item not found" },
        { error: false, text: "1 change made offline was sent" },
        { error: true, text: "1 change made offline is still waiting to be sent" },
      ],
    ],
    [
      "a refusal without a message",
      { refused: [{}] },
      [{ error: true, text: "A change made offline could not be applied: Refused by the service" }],
    ],
    ["no payload", null, []],
  ])("%s", (_label, report, expected) => {
    expect(offlineChangesToasts(report)).toEqual(expected);
  });
});

describe("the offline banner's words", () => {
  const now = new Date(2026, 11, 14, 15, 30);
  it.each([
    ["nothing kept shown", null, /^You're offline$/],
    ["a time that is not one", "yesterday-ish", /^You're offline$/],
    [
      "kept today: the time alone",
      new Date(2026, 11, 14, 14, 2).toISOString(),
      /^You're offline — showing what was kept at (14:02|02:02\sPM)$/,
    ],
    [
      "kept another day: with the date",
      new Date(2026, 11, 9, 8, 15).toISOString(),
      /^You're offline — showing what was kept at \D*9\D.*0?8:15(\sAM)?$/,
    ],
  ])("%s", (_label, keptAt, expected) => {
    expect(offlineBannerText(keptAt, now)).toMatch(expected);
  });
});
