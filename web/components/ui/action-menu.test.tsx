// @vitest-environment jsdom
import { useState } from "react";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ActionMenu, type ActionMenuEntry } from "./action-menu";

// Rendering menus is slow on a busy machine; the limit only keeps a hung test from waiting forever.
vi.setConfig({ testTimeout: 20_000 });
afterEach(cleanup);

const entries = (onSelect: (id: string) => void): ActionMenuEntry[][] => [
  [
    { id: "read", label: "Mark as read", onSelect: () => onSelect("read") },
    { id: "save", label: "Save", onSelect: () => onSelect("save") },
  ],
  [],
  [{ id: "delete", label: "Delete", danger: true, onSelect: () => onSelect("delete") }],
];

describe("an action menu, loaded on its first opening", () => {
  it.each([
    { how: "Enter", press: (b: HTMLElement) => fireEvent.keyDown(b, { key: "Enter" }), onFirstEntry: true },
    { how: "ArrowDown", press: (b: HTMLElement) => fireEvent.keyDown(b, { key: "ArrowDown" }), onFirstEntry: true },
    { how: "a click", press: (b: HTMLElement) => fireEvent.pointerDown(b, { button: 0 }), onFirstEntry: false },
  ])("opens on $how with its groups, runs the chosen entry and closes", async ({ press, onFirstEntry }) => {
    const chosen = vi.fn();
    render(<ActionMenu label="More actions" groups={entries(chosen)} />);
    const button = screen.getByRole("button", { name: "More actions" });
    act(() => {
      button.focus();
      press(button);
    });

    const menu = await screen.findByRole("menu");
    const items = screen.getAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual(["Mark as read", "Save", "Delete"]);
    // The empty group leaves no second line.
    expect(menu.querySelectorAll('[role="separator"]')).toHaveLength(1);
    await waitFor(() => expect(document.activeElement).toBe(onFirstEntry ? items[0] : menu));

    fireEvent.click(screen.getByRole("menuitem", { name: "Save" }));
    expect(chosen).toHaveBeenCalledWith("save");
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
  });

  it("opens when its owner opens it (a secondary click on the row), without a press", async () => {
    function Row() {
      const [open, setOpen] = useState(false);
      return (
        <div onContextMenu={() => setOpen(true)}>
          Feed title
          <ActionMenu label="Actions for Feed" groups={entries(vi.fn())} open={open} onOpenChange={setOpen} />
        </div>
      );
    }
    render(<Row />);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.contextMenu(screen.getByText("Feed title"));
    expect(await screen.findByRole("menu")).toBeTruthy();

    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    // Closed by its owner's state, the button opens it again.
    act(() => void fireEvent.keyDown(screen.getByRole("button", { name: "Actions for Feed" }), { key: "Enter" }));
    expect(await screen.findByRole("menu")).toBeTruthy();
  });

  it("holds the keys typed while it loads for the menu, away from the page's shortcuts", async () => {
    const pageKeys: string[] = [];
    // What a page shortcut sees: keys pressed or released while no menu is open.
    const onPageKey = (event: KeyboardEvent) => {
      if (!document.querySelector('[role="menu"]')) pageKeys.push(`${event.type} ${event.key}`);
    };
    window.addEventListener("keydown", onPageKey);
    window.addEventListener("keyup", onPageKey);
    try {
      render(<ActionMenu label="Article actions" groups={entries(vi.fn())} />);
      const button = screen.getByRole("button", { name: "Article actions" });
      act(() => {
        button.focus();
        fireEvent.keyDown(button, { key: "Enter" });
        fireEvent.keyUp(button, { key: "Enter" });
        // Typeahead: S picks "Save" once the menu is there.
        fireEvent.keyDown(button, { key: "s" });
        fireEvent.keyUp(button, { key: "s" });
      });
      await screen.findByRole("menu");
      await waitFor(() => expect(document.activeElement?.textContent).toBe("Save"));
      // The opening key reaches the page as it always did (its default prevented); the S does not.
      expect(pageKeys).toEqual(["keydown Enter"]);
    } finally {
      window.removeEventListener("keydown", onPageKey);
      window.removeEventListener("keyup", onPageKey);
    }
  });

  it("does not open when Escape is pressed while it loads", async () => {
    render(<ActionMenu label="More actions" groups={entries(vi.fn())} />);
    const button = screen.getByRole("button", { name: "More actions" });
    act(() => {
      button.focus();
      fireEvent.keyDown(button, { key: "Enter" });
      fireEvent.keyDown(button, { key: "Escape" });
    });
    await act(() => import("./action-menu-content"));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});
