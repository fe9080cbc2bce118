// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { SHELL_API_GLOBAL } from "@/lib/shell/bridge";
import { keepingProgress, OfflineKeepingLine } from "./offline-keeping-line";

afterEach(() => {
  cleanup();
  delete (window as unknown as Record<string, unknown>)[SHELL_API_GLOBAL];
});

describe("the keeping progress line", () => {
  it.each([
    [
      { done: 3, total: 10, running: true },
      { done: 3, total: 10 },
    ],
    [
      { done: 12, total: 10, running: true },
      { done: 10, total: 10 },
    ],
    [{ done: 10, total: 10, running: false }, null],
    [{ done: 0, total: 0, running: true }, null],
    [{ done: "3", total: 10, running: true }, null],
    [null, null],
  ])("reads %j as %j", (payload, expected) => {
    expect(keepingProgress(payload)).toEqual(expected);
  });

  it("shows while the shell keeps, and goes when the run ends", async () => {
    const handlers = new Map<string, (event: { event: string; payload: unknown }) => void>();
    (window as unknown as Record<string, unknown>)[SHELL_API_GLOBAL] = {
      invoke: async () => null,
      event: {
        listen: async (name: string, handler: (event: { event: string; payload: unknown }) => void) => {
          handlers.set(name, handler);
          return () => handlers.delete(name);
        },
      },
    };
    const { unmount } = render(<OfflineKeepingLine />);
    await act(async () => undefined);
    const emit = (payload: unknown) =>
      act(() => handlers.get("offline-keeping")?.({ event: "offline-keeping", payload }));

    expect(screen.queryByRole("status")).toBeNull();
    emit({ done: 1234, total: 5000, running: true });
    expect(screen.getByRole("status").textContent).toContain("Keeping articles for offline reading: 1234 of 5000");
    emit({ done: 5000, total: 5000, running: false });
    expect(screen.queryByRole("status")).toBeNull();

    unmount();
    expect(handlers.has("offline-keeping")).toBe(false);
  });
});
