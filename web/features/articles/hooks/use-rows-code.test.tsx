// @vitest-environment jsdom
import { Component, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";

// Each test starts with the hook's module fresh (nothing loaded yet) and a stand-in for the rows'
// module whose loading it controls.
let failNextLoad = false;

beforeEach(() => {
  vi.resetModules();
  failNextLoad = false;
  vi.doMock("../components/article-rows", () => {
    if (failNextLoad) {
      failNextLoad = false;
      throw new Error("chunk failed");
    }
    return { ArticleRows: () => <p>rows</p> };
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function freshHook() {
  return (await import("./use-rows-code")).useRowsCode;
}

class Boundary extends Component<{ children: ReactNode }, { error: unknown }> {
  state = { error: null as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  render() {
    return this.state.error ? <p>failed</p> : this.props.children;
  }
}

describe("useRowsCode", () => {
  it("answers null, then the rows' code; a list mounted later has it at its first render", async () => {
    const useRowsCode = await freshHook();
    const seen: string[] = [];
    function List({ name }: { name: string }) {
      const code = useRowsCode();
      seen.push(`${name}:${code ? "code" : "none"}`);
      return <p>{code ? "rows" : "placeholder"}</p>;
    }
    const first = render(<List name="first" />);
    expect(screen.getByText("placeholder")).toBeTruthy();
    await screen.findByText("rows");
    first.unmount();

    seen.length = 0;
    render(<List name="second" />);
    expect(seen[0]).toBe("second:code");
    expect(screen.getByText("rows")).toBeTruthy();
  });

  it("sends a chunk that fails to the error boundary and asks for it again on the next mount", async () => {
    const useRowsCode = await freshHook();
    failNextLoad = true;
    // React reports the error the boundary catches; the test needs no copy of it.
    vi.spyOn(console, "error").mockImplementation(() => {});
    function List() {
      const code = useRowsCode();
      return <p>{code ? "rows" : "placeholder"}</p>;
    }
    const failed = render(
      <Boundary>
        <List />
      </Boundary>,
    );
    await screen.findByText("failed");
    failed.unmount();

    render(
      <Boundary>
        <List />
      </Boundary>,
    );
    await screen.findByText("rows");
  });
});
