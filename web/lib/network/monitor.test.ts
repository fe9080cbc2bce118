import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { goOffline, handleNetworkStatus, resetMonitorForTests } from "./monitor";
import { useNetworkStore } from "./store";
import { SHELL_API_GLOBAL } from "../shell/bridge";

// A window with a recording shell bridge: which commands the page invokes,
// and which window events it dispatches.
function installShell(startMonitor: () => Promise<unknown> = async () => null) {
  const target = new EventTarget();
  const invoked: string[] = [];
  const events: string[] = [];
  const win = Object.assign(target, {
    [SHELL_API_GLOBAL]: {
      invoke: (cmd: string) => {
        invoked.push(cmd);
        return cmd === "start_health_monitor" ? startMonitor() : Promise.resolve(null);
      },
      event: { listen: async () => () => undefined },
    },
  });
  const dispatch = target.dispatchEvent.bind(target);
  win.dispatchEvent = (event: Event) => {
    events.push(event.type);
    return dispatch(event);
  };
  vi.stubGlobal("window", win);
  return { invoked, events };
}

beforeEach(() => {
  resetMonitorForTests();
  useNetworkStore.setState({ isOnline: true, wasConnected: true, justReconnected: false });
});
afterEach(() => vi.unstubAllGlobals());

describe("offline and back", () => {
  it("starts the health monitor once per offline episode", async () => {
    // The first start stays pending until released; later starts answer at once.
    let release: (() => void) | null = null;
    const { invoked } = installShell(() =>
      release === null ? new Promise<void>((resolve) => (release = resolve)) : Promise.resolve(),
    );
    const first = goOffline();
    const second = goOffline();
    release!();
    await Promise.all([first, second]);
    await goOffline();
    expect(useNetworkStore.getState().isOnline).toBe(false);
    expect(invoked).toEqual(["start_health_monitor"]);

    handleNetworkStatus({ online: true });
    await goOffline();
    expect(invoked).toEqual(["start_health_monitor", "start_health_monitor"]);
  });

  it("lets the next attempt start the monitor after a failed start", async () => {
    const failing = vi.fn().mockRejectedValueOnce("no runtime").mockResolvedValue(null);
    const { invoked } = installShell(failing);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await goOffline();
    await goOffline();
    expect(invoked).toEqual(["start_health_monitor", "start_health_monitor"]);
  });

  it.each([
    ["online: false", { online: false }],
    ["no payload", null],
    ["a text", { online: "true" }],
  ])("ignores network-status with %s", async (_label, payload) => {
    const { events } = installShell();
    await goOffline();
    handleNetworkStatus(payload as never);
    expect(useNetworkStore.getState().isOnline).toBe(false);
    expect(events).toEqual([]);
  });

  it("comes back on online: true and tells the views to refetch, once", async () => {
    const { events } = installShell();
    await goOffline();
    handleNetworkStatus({ online: true });
    handleNetworkStatus({ online: true });
    expect(useNetworkStore.getState().isOnline).toBe(true);
    expect(events).toEqual(["online"]);
  });

  it("does not start a monitor outside the shell", async () => {
    vi.stubGlobal("window", new EventTarget());
    await goOffline();
    expect(useNetworkStore.getState().isOnline).toBe(false);
  });
});
