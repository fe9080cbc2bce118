// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { UserMenu } from "./user-menu";

vi.mock("@/lib/auth/session", () => ({
  useSession: () => ({ data: { user: { name: "Ada Lovelace", email: "ada@example.com" } } }),
}));

// Rendering the menu is slow on a busy machine; the limit only keeps a hung test from waiting forever.
vi.setConfig({ testTimeout: 20_000 });

afterEach(cleanup);

describe("the user menu, loaded on its first opening", () => {
  it.each([
    { how: "Enter", press: (button: HTMLElement) => fireEvent.keyDown(button, { key: "Enter" }), onFirstEntry: true },
    { how: "Space", press: (button: HTMLElement) => fireEvent.keyDown(button, { key: " " }), onFirstEntry: true },
    {
      how: "ArrowDown",
      press: (button: HTMLElement) => fireEvent.keyDown(button, { key: "ArrowDown" }),
      onFirstEntry: true,
    },
    {
      how: "a click",
      press: (button: HTMLElement) => fireEvent.pointerDown(button, { button: 0 }),
      onFirstEntry: false,
    },
  ])("opens on $how and gives focus back to its button on Escape", async ({ press, onFirstEntry }) => {
    render(<UserMenu />);
    const button = screen.getByRole("button", { name: "User menu: Ada Lovelace" });
    expect(screen.queryByRole("menu")).toBeNull();
    act(() => {
      button.focus();
      press(button);
    });

    const menu = await screen.findByRole("menu");
    const first = screen.getByRole("menuitem", { name: "Contact" });
    await waitFor(() => expect(document.activeElement).toBe(onFirstEntry ? first : menu));

    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "User menu: Ada Lovelace" }));
  });

  it("leaves the menu closed for other keys and secondary presses", async () => {
    render(<UserMenu compact />);
    const button = screen.getByRole("button", { name: "User menu" });
    fireEvent.keyDown(button, { key: "a" });
    fireEvent.pointerDown(button, { button: 2 });
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(button.getAttribute("aria-expanded")).toBe("false");
  });
});
