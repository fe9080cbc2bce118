// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { relayKey } from "@/lib/image-relay";
import { PostAttachment } from "./post-attachment";

afterEach(cleanup);

const card = {
  url: "https://news.example/story?utm_source=mastodon&id=7",
  title: "A story",
  description: "What happened",
  image: "https://news.example/cover.jpg",
};

describe("a post's attachment", () => {
  it("shows the quoted post, not the link card, when a post has both", () => {
    const { container } = render(
      <PostAttachment data={{ quote: { author: "Ana", text: "Quoted words" }, link_card: card }} />,
    );
    expect(container.querySelector("blockquote")?.textContent).toBe("AnaQuoted words");
    expect(container.querySelector("a")).toBeNull();
  });

  it("opens the card's address cleaned of tracking, in a new window, its picture through the relay", () => {
    const { container } = render(<PostAttachment data={{ link_card: card }} />);
    const link = container.querySelector("a")!;
    expect(link.getAttribute("href")).toBe("https://news.example/story?id=7");
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
    expect(container.querySelector("img")?.getAttribute("src")).toMatch(
      new RegExp(`/${relayKey("https://news.example/cover.jpg")}$`),
    );
    expect(link.textContent).toBe("A storyWhat happened");
  });

  it.each([
    ["no attachment", {}],
    ["a card whose address runs script", { link_card: { ...card, url: "javascript:alert(1)" } }],
    ["a card without an address", { link_card: { title: "Nowhere" } }],
  ])("shows nothing for %s", (_what, data) => {
    expect(render(<PostAttachment data={data} />).container.innerHTML).toBe("");
  });

  it("leaves the picture out of a list row's compact card", () => {
    expect(render(<PostAttachment data={{ link_card: card }} compact />).container.querySelector("img")).toBeNull();
  });
});
