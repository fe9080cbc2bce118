// @vitest-environment jsdom
import { useState } from "react";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { NameDialog, type NameDialogProps } from "./name-dialog";

afterEach(cleanup);

function Harness({ onSubmit, initial }: Pick<NameDialogProps, "onSubmit" | "initial">) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <span data-testid="state">{open ? "open" : "closed"}</span>
      <NameDialog
        open={open}
        onOpenChange={setOpen}
        title="Rename tag"
        description="Enter a new name for this tag"
        label="Tag name"
        submit="Rename tag"
        initial={initial}
        maxLength={8}
        onSubmit={onSubmit}
      />
    </>
  );
}

/** The dialog's first opening loads it: wait for it to be on screen. */
async function renderOpen(harness: React.ReactElement) {
  render(harness);
  await screen.findByRole("dialog", { name: "Rename tag" });
}

const field = () => screen.getByLabelText<HTMLInputElement>("Tag name");
const action = () => screen.getByRole<HTMLButtonElement>("button", { name: "Rename tag" });

describe("a name dialog", () => {
  it("offers its action only for a name that is not blank, and hands it over trimmed", async () => {
    const onSubmit = vi.fn();
    await renderOpen(<Harness onSubmit={onSubmit} />);
    fireEvent.change(field(), { target: { value: "   " } });
    expect(action().disabled).toBe(true);
    fireEvent.submit(field().form!);
    expect(onSubmit).not.toHaveBeenCalled();

    fireEvent.change(field(), { target: { value: "  news " } });
    fireEvent.click(action());
    await waitFor(() => expect(screen.getByTestId("state").textContent).toBe("closed"));
    expect(onSubmit).toHaveBeenCalledWith("news");
  });

  it("starts from a name cut to the longest it accepts", async () => {
    await renderOpen(<Harness onSubmit={vi.fn()} initial="a much longer name" />);
    expect(field().value).toBe("a much l");
  });

  it.each([
    ["an answer of false", () => Promise.resolve(false)],
    ["a failed change", () => Promise.reject(new Error("refused"))],
  ])("stays open with the name, ready to try again, after %s", async (_name, onSubmit) => {
    await renderOpen(<Harness onSubmit={onSubmit} />);
    fireEvent.change(field(), { target: { value: "news" } });
    fireEvent.click(action());
    await waitFor(() => expect(action().disabled).toBe(false));
    expect(screen.getByTestId("state").textContent).toBe("open");
    expect(field().value).toBe("news");
  });
});
