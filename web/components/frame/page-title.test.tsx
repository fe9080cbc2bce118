// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { usePageTitle } from "./page-title";

function Titled({ title }: { title: string | null }) {
  usePageTitle(title);
  return null;
}

afterEach(() => {
  cleanup();
  document.head.innerHTML = "";
});

/** What the router does after a navigation: its default title element, added ahead of the page's. */
function routerWritesDefault() {
  const element = document.createElement("title");
  element.textContent = "Tarvine";
  document.head.prepend(element);
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("usePageTitle", () => {
  it("puts the screen's title back when the router writes its default later", async () => {
    render(<Titled title="Preferences" />);
    expect(document.title).toBe("Preferences | Tarvine");
    routerWritesDefault();
    await settled();
    expect(document.title).toBe("Preferences | Tarvine");
  });

  it("follows the latest screen, then the one left when it goes, and leaves the head alone after the last", async () => {
    const first = render(<Titled title="Inbox" />);
    const second = render(<Titled title="An article" />);
    await settled();
    expect(document.title).toBe("An article | Tarvine");
    second.unmount();
    expect(document.title).toBe("Inbox | Tarvine");
    first.unmount();
    routerWritesDefault();
    await settled();
    expect(document.title).toBe("Tarvine");
  });

  it("takes a changed title", () => {
    const view = render(<Titled title="Loading..." />);
    view.rerender(<Titled title="The article" />);
    expect(document.title).toBe("The article | Tarvine");
  });
});
