// @vitest-environment jsdom
import { useState } from "react";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { Dialog, DialogClose } from "./dialog";

afterEach(cleanup);

function Opener({ keepOpen = false }: { keepOpen?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Rename
      </button>
      <Dialog open={open} onOpenChange={setOpen} title="Rename folder" description="A new name">
        <input aria-label="Name" />
        <DialogClose asChild>
          <button type="button" onClick={(event) => keepOpen && event.preventDefault()}>
            Cancel
          </button>
        </DialogClose>
      </Dialog>
    </>
  );
}

describe("a dialog opened from code", () => {
  it("gives focus back to the control that opened it", async () => {
    render(<Opener />);
    const opener = screen.getByRole("button", { name: "Rename" });
    opener.focus();
    fireEvent.click(opener);
    const dialog = await screen.findByRole("dialog", { name: "Rename folder" });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));

    fireEvent.keyDown(dialog, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(opener);
  });

  it.each([
    { name: "closes it from its Cancel button", keepOpen: false },
    { name: "leaves it open when the button's own handler says so", keepOpen: true },
  ])("$name", async ({ keepOpen }) => {
    render(<Opener keepOpen={keepOpen} />);
    const opener = screen.getByRole("button", { name: "Rename" });
    opener.focus();
    fireEvent.click(opener);
    const dialog = await screen.findByRole("dialog", { name: "Rename folder" });

    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    if (keepOpen) {
      expect(dialog.isConnected).toBe(true);
      return;
    }
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(opener);
  });
});
