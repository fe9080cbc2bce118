// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { SWRConfig } from "swr";
import { afterEach, describe, expect, it, vi } from "vitest";
import { swrFetcher } from "@/lib/api/client";
import type { Item } from "@/lib/api/records";
import { toast } from "@/lib/toast";
import { useReadLaterMenu } from "./read-later-menu";

vi.setConfig({ testTimeout: 30_000 });
vi.mock("next/navigation", () => ({ useRouter: () => ({ push: vi.fn() }) }));
vi.mock("@/lib/toast", () => ({ toast: { loading: vi.fn(() => "sending"), success: vi.fn(), error: vi.fn() } }));

const item = { id: "i1", title: "An article", feeds: [{ source_type: "web" }] } as unknown as Item;

/** The service's linked integrations, and every send it receives. */
function fakeService(linked: string[]) {
  const sends: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = new URL(String(input), "http://localhost");
      const reply = (data: unknown) =>
        new Response(JSON.stringify(data), { status: 200, headers: { "content-type": "application/json" } });
      if (url.pathname.endsWith("/integrations")) return reply({ data: linked.map((service) => ({ service })) });
      if (init?.method === "POST" && url.pathname.endsWith("/items/i1/read-later")) {
        sends.push(url.searchParams.get("service") ?? "");
        return reply({});
      }
      return new Response("{}", { status: 404 });
    }),
  );
  return sends;
}

function Menu() {
  const menu = useReadLaterMenu();
  const entry = menu.entry(item);
  return (
    <>
      {entry && (
        <button type="button" onClick={entry.onSelect}>
          {entry.label}
        </button>
      )}
      {menu.element}
    </>
  );
}

function renderMenu() {
  render(
    <SWRConfig value={{ provider: () => new Map(), fetcher: swrFetcher }}>
      <Menu />
    </SWRConfig>,
  );
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

describe("the reader's read-later entry", () => {
  it("sends straight to the only linked service, without a chooser", async () => {
    const sends = fakeService(["readwise"]);
    renderMenu();
    fireEvent.click(await screen.findByRole("button", { name: "Send to Readwise" }));
    await waitFor(() => expect(sends).toEqual(["readwise"]));
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Sent to Readwise", { id: "sending" }));
  });

  it("asks which of several services, sends to the chosen one and closes", async () => {
    const sends = fakeService(["readwise", "raindrop"]);
    renderMenu();
    fireEvent.click(await screen.findByRole("button", { name: "Send to…" }));
    const chooser = await screen.findByRole("dialog", { name: "Send to…" });
    expect(
      within(chooser)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(expect.arrayContaining(["Readwise", "Raindrop"]));
    fireEvent.click(within(chooser).getByRole("button", { name: "Raindrop" }));
    await waitFor(() => expect(sends).toEqual(["raindrop"]));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});
