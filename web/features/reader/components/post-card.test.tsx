// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { SWRConfig } from "swr";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Item } from "@/lib/api/records";
import { relayKey } from "@/lib/image-relay";
import { PostCard } from "./content-blocks";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const PHOTO = "https://cdn.telegram.example/photo-1.jpg";

function telegramPost(fields: Partial<Item>): Item {
  return {
    id: "p1",
    item_type: "article",
    title: "",
    is_read: false,
    is_saved: false,
    content: "<p>Morning news</p>",
    canonical_url: "https://t.me/harbour/42",
    feeds: [{ id: "f1", title: "Harbour channel", source_type: "social" }],
    platform_metadata: { telegram: { channel: "harbour" } },
    ...fields,
  };
}

/** The page's fetch, answering link previews only; the addresses asked for are kept. */
function stubPreviews(answer: () => Response) {
  const asked: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (address: string) => {
      asked.push(address);
      return answer();
    }),
  );
  return asked;
}

const renderFresh = (item: Item) =>
  render(
    <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0 }}>
      <PostCard item={item} platform="telegram" />
    </SWRConfig>,
  );

describe("a Telegram post's photos", () => {
  it("come from the preview of its t.me page when the post lists none", async () => {
    const asked = stubPreviews(() =>
      Response.json({
        media: [
          { type: "photo", url: PHOTO },
          { type: "video", url: "https://cdn.telegram.example/v.mp4" },
        ],
      }),
    );
    const { container } = renderFresh(telegramPost({}));
    await screen.findByText("Morning news");
    await vi.waitFor(() => expect(container.querySelectorAll("img[src*='/images/']")).toHaveLength(1));
    expect(container.querySelector("img[src*='/images/']")?.getAttribute("src")).toBe(`/images/${relayKey(PHOTO)}`);
    expect(asked).toEqual([`/unfurl/${relayKey("https://t.me/harbour/42")}`]);
  });

  it("are the post's own when it lists them, and nothing is asked for a post off t.me", async () => {
    const asked = stubPreviews(() => new Response("", { status: 404 }));
    const own = "https://cdn.telegram.example/own.jpg";
    const { container } = renderFresh(
      telegramPost({
        canonical_url: "https://harbour.example/posts/42",
        platform_metadata: { telegram: { channel: "harbour", media: [{ type: "photo", url: own }] } },
      }),
    );
    await screen.findByText("Morning news");
    expect(container.querySelector("img[src*='/images/']")?.getAttribute("src")).toBe(`/images/${relayKey(own)}`);
    expect(asked).toEqual([]);
  });

  it("are simply missing when the preview fails", async () => {
    stubPreviews(() => new Response("", { status: 502 }));
    const { container } = renderFresh(telegramPost({}));
    await screen.findByText("Morning news");
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(container.querySelectorAll("img[src*='/images/']")).toHaveLength(0);
  });
});
