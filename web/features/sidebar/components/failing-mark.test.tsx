// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Subscription } from "@/lib/api/records";
import { FailingMark } from "./failing-mark";

const HOUR = 60 * 60 * 1000;
const feed = (changes: Partial<Subscription>): Subscription => ({
  id: "s1",
  title: "Feed",
  unread_count: 0,
  ...changes,
});
const failingFor = (ms: number): Partial<Subscription> => ({
  error_count: 4,
  last_error: "Certificate expired",
  failing_since: new Date(Date.now() - ms).toISOString(),
  next_check_at: new Date(Date.now() + 3 * HOUR + 60_000).toISOString(),
});

afterEach(cleanup);

describe("the sidebar's failing mark", () => {
  it.each([
    ["a working feed", {}],
    ["a feed failing for three hours", failingFor(3 * HOUR)],
  ])("is absent on %s", (_name, changes) => {
    render(<FailingMark feed={feed(changes)} />);
    expect(screen.queryByRole("img")).toBeNull();
  });

  it("names itself and shows the error on a feed failing for a day", () => {
    render(<FailingMark feed={feed(failingFor(26 * HOUR))} />);
    const mark = screen.getByRole("img", { name: "Failing for a day" });
    expect(mark.getAttribute("title")).toBe("Certificate expired. Next check in 3 h.");
  });
});
