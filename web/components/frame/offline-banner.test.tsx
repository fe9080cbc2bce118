// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { useNetworkStore } from "@/lib/network/store";
import { OfflineBanner } from "./offline-banner";

afterEach(cleanup);

describe("the offline banner", () => {
  const keptAt = new Date().toISOString();
  it.each([
    ["online", { isOnline: true, wasConnected: true, keptAt: null }, null],
    ["nothing known yet", { isOnline: null, wasConnected: false, keptAt: null }, null],
    ["offline after having been online", { isOnline: false, wasConnected: true, keptAt: null }, /^You're offline$/],
    // Started offline: the page was never connected, but the shell answered from what it kept.
    [
      "started offline, shown what was kept",
      { isOnline: false, wasConnected: false, keptAt },
      /^You're offline — showing what was kept at /,
    ],
    ["started offline, nothing kept shown", { isOnline: false, wasConnected: false, keptAt: null }, null],
  ])("%s", (_label, state, expected) => {
    useNetworkStore.setState({ ...state, justReconnected: false });
    const { container } = render(<OfflineBanner />);
    const status = container.querySelector("[role=status]");
    if (expected === null) expect(status).toBeNull();
    else expect(status?.textContent?.trim()).toMatch(expected);
  });
});
