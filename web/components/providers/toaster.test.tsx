// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";

// The toast module keeps the loaded library for the page's life: each case starts from a fresh page.
let toastModule: typeof import("@/lib/toast");
let AppToaster: typeof import("./toaster").AppToaster;

beforeEach(async () => {
  vi.resetModules();
  toastModule = await import("@/lib/toast");
  ({ AppToaster } = await import("./toaster"));
});
afterEach(cleanup);

describe("toasts raised before the toast library has loaded", () => {
  it("renders nothing and loads nothing until the first toast", async () => {
    const { container } = render(<AppToaster />);
    toastModule.toast.dismiss();
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(toastModule.loadedToastLibrary()).toBeNull();
    expect(container.innerHTML).toBe("");
  });

  it("shows them in the toaster once it mounts, with updates by id applied", async () => {
    render(<AppToaster />);
    const { toast } = toastModule;
    // The id comes back at once, before the library is there to draw the toast.
    const id = toast.loading("Sending...");
    expect(["string", "number"]).toContain(typeof id);
    act(() => {
      toast.error("Failed to send", { id });
      toast.success("Signed out successfully");
    });
    expect(await screen.findByText("Signed out successfully")).toBeTruthy();
    expect(screen.getByText("Failed to send")).toBeTruthy();
    expect(screen.queryByText("Sending...")).toBeNull();
  });

  it("dismisses a toast that was raised and dismissed while the library loaded", async () => {
    render(<AppToaster />);
    const { toast } = toastModule;
    act(() => {
      toast.error("Could not load more", { id: "load-more-failed" });
      toast.dismiss("load-more-failed");
      toast("You're offline");
    });
    expect(await screen.findByText("You're offline")).toBeTruthy();
    await waitFor(() => expect(screen.queryByText("Could not load more")).toBeNull());
  });

  it("tries to load the library again with the next toast when loading it failed", async () => {
    vi.doMock("sonner", () => {
      throw new Error("the chunk could not be fetched");
    });
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(<AppToaster />);
    act(() => void toastModule.toast.error("Lost with the failed load"));
    await waitFor(() => expect(logged).toHaveBeenCalled());
    vi.doUnmock("sonner");

    act(() => void toastModule.toast.success("Shown once the library loads"));
    expect(await screen.findByText("Shown once the library loads")).toBeTruthy();
    logged.mockRestore();
  });
});
