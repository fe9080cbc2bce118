// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { IdentityAnswer } from "@/features/auth";
import { PasswordRow } from "./password-section";

vi.mock("@/lib/toast", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

afterEach(cleanup);

describe("the password row", () => {
  // The service refuses both changes to a session that has not just confirmed its identity.
  it.each([
    [true, "Change Password"],
    [false, "Set Password"],
  ])("opens the dialog only once the identity check succeeded (has a password: %s)", async (hasPassword, action) => {
    const verified: Array<(answer: IdentityAnswer) => void> = [];
    const runVerified = vi.fn((next: (answer: IdentityAnswer) => void) => void verified.push(next));
    render(<PasswordRow hasPassword={hasPassword} onChanged={vi.fn()} runVerified={runVerified} />);
    fireEvent.click(screen.getByRole("button", { name: action }));
    expect(verified).toHaveLength(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => verified[0]({}));
    expect(await screen.findByRole("dialog", { name: action })).toBeTruthy();
  });
});
