// @vitest-environment jsdom
import { useState } from "react";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmDialog } from "./confirm-dialog";

afterEach(cleanup);

function Harness({ onConfirm }: { onConfirm(): void | Promise<unknown> }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <span data-testid="state">{open ? "open" : "closed"}</span>
      <ConfirmDialog
        open={open}
        onOpenChange={setOpen}
        title="Delete folder?"
        description="Its feeds move to Uncategorized."
        confirm="Delete"
        danger
        onConfirm={onConfirm}
      />
    </>
  );
}

function deferred() {
  let resolve!: () => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A confirmation's first opening loads it: wait for it to be on screen. */
async function renderOpen(harness: React.ReactElement) {
  render(harness);
  await screen.findByRole("alertdialog", { name: "Delete folder?" });
}

describe("a confirmation", () => {
  it("closes at once for an action that does not wait", async () => {
    const onConfirm = vi.fn();
    await renderOpen(<Harness onConfirm={onConfirm} />);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(onConfirm).toHaveBeenCalledOnce();
    expect(screen.getByTestId("state").textContent).toBe("closed");
  });

  it.each([
    ["closes when the action succeeds", true, "closed"],
    ["stays open, ready to try again, when the action fails", false, "open"],
  ])("%s", async (_name, succeeds, after) => {
    const pending = deferred();
    await renderOpen(<Harness onConfirm={() => pending.promise} />);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    // While the change is on its way neither button answers, nor does Escape.
    expect(screen.getByRole("button", { name: "Delete" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveProperty("disabled", true);
    fireEvent.keyDown(screen.getByRole("alertdialog"), { key: "Escape" });
    expect(screen.getByTestId("state").textContent).toBe("open");

    await act(async () => {
      if (succeeds) pending.resolve();
      else pending.reject(new Error("refused"));
      await pending.promise.catch(() => undefined);
    });
    expect(screen.getByTestId("state").textContent).toBe(after);
    if (!succeeds) expect(screen.getByRole("button", { name: "Delete" })).toHaveProperty("disabled", false);
  });
});
