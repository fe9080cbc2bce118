// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { toast } from "@/lib/toast";
import { SHELL_API_GLOBAL } from "@/lib/shell/bridge";
import { OfflineReadingSection } from "./offline-reading-section";

vi.mock("@/lib/toast", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.setConfig({ testTimeout: 20_000 });

const MIB = 1024 * 1024;

interface Call {
  cmd: string;
  args?: Record<string, unknown>;
}

// A shell holding this computer's settings; `refuse` makes the next change fail with that text.
function installShell(initial = { keep: "saved", limit_mib: 1024, kept_bytes: 3.5 * MIB }) {
  const calls: Call[] = [];
  const state = { ...initial, refuse: null as string | null };
  (window as unknown as Record<string, unknown>)[SHELL_API_GLOBAL] = {
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      calls.push({ cmd, args });
      if (cmd === "get_offline_keeping")
        return { keep: state.keep, limit_mib: state.limit_mib, kept_bytes: state.kept_bytes };
      if (cmd === "set_offline_keeping") {
        if (state.refuse) throw state.refuse;
        state.keep = args?.keep as string;
        state.limit_mib = args?.limit_mib as number;
        // The shell evicts down to a lower limit at once.
        state.kept_bytes = Math.min(state.kept_bytes, state.limit_mib * MIB * 0.5);
        return { keep: state.keep, limit_mib: state.limit_mib, kept_bytes: state.kept_bytes };
      }
      throw `unexpected command ${cmd}`;
    },
    event: { listen: async () => () => undefined },
  };
  return { calls, state };
}

afterEach(() => {
  cleanup();
  delete (window as unknown as Record<string, unknown>)[SHELL_API_GLOBAL];
  vi.clearAllMocks();
});

const keepChoice = (name: string) => screen.getByRole("radio", { name });
const limit = () => screen.getByRole("combobox", { name: "Storage Limit" }) as HTMLSelectElement;

describe("offline reading in Preferences", () => {
  it("shows this computer's choice, limit and what is kept", async () => {
    installShell();
    render(<OfflineReadingSection />);
    await screen.findByText("3.5 MiB kept on this computer; the least recently read goes first");
    expect(keepChoice("Saved").getAttribute("aria-checked")).toBe("true");
    expect(keepChoice("None").getAttribute("aria-checked")).toBe("false");
    expect(limit().value).toBe("1024");
    expect([...limit().options].map((option) => option.text)).toEqual([
      "256 MiB",
      "512 MiB",
      "1 GiB",
      "2 GiB",
      "5 GiB",
      "10 GiB",
    ]);
  });

  it("applies each control at once with the other's present value", async () => {
    const { calls } = installShell();
    render(<OfflineReadingSection />);
    await screen.findByText(/kept on this computer/);

    fireEvent.click(keepChoice("Saved + 50 Unread per Feed"));
    await waitFor(() => expect(keepChoice("Saved + 50 Unread per Feed").getAttribute("aria-checked")).toBe("true"));
    await waitFor(() => expect(toast.success).toHaveBeenCalledTimes(1));

    fireEvent.change(limit(), { target: { value: "256" } });
    await waitFor(() => expect(toast.success).toHaveBeenCalledTimes(2));

    expect(calls.filter((call) => call.cmd === "set_offline_keeping").map((call) => call.args)).toEqual([
      { keep: "saved_and_unread", limit_mib: 1024 },
      { keep: "saved_and_unread", limit_mib: 256 },
    ]);
    expect(limit().value).toBe("256");
  });

  it("shows what the shell kept after a lower limit evicted", async () => {
    installShell({ keep: "saved", limit_mib: 1024, kept_bytes: 400 * MIB });
    render(<OfflineReadingSection />);
    await screen.findByText("400 MiB kept on this computer; the least recently read goes first");
    fireEvent.change(limit(), { target: { value: "512" } });
    await screen.findByText("256 MiB kept on this computer; the least recently read goes first");
  });

  it("puts the control back and names the shell's refusal", async () => {
    const { state } = installShell();
    state.refuse = "offline keeping: limit_mib must be between 1 and 1048576, not 0";
    render(<OfflineReadingSection />);
    await screen.findByText(/kept on this computer/);

    fireEvent.click(keepChoice("None"));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(state.refuse));
    expect(keepChoice("Saved").getAttribute("aria-checked")).toBe("true");
    expect(keepChoice("None").getAttribute("aria-checked")).toBe("false");
  });

  it("says so when the settings cannot be read", async () => {
    installShell();
    (window as unknown as Record<string, { invoke: unknown }>)[SHELL_API_GLOBAL].invoke = () =>
      Promise.reject("offline keeping: store unavailable");
    render(<OfflineReadingSection />);
    await screen.findByText("This computer's offline settings could not be read.");
    expect(screen.queryByRole("combobox", { name: "Storage Limit" })).toBeNull();
  });

  it("is not shown in a browser, which keeps nothing", async () => {
    render(<OfflineReadingSection />);
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(screen.queryByText("Reading Offline")).toBeNull();
  });
});
