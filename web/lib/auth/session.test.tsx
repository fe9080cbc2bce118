// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeAuthService, json, type Route } from "@/lib/testing/fake-auth-service";

vi.mock("@/lib/toast", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

const ADA = {
  session: { id: "s1", expiresAt: "2030-01-01T00:00:00.000Z" },
  user: { id: "u1", email: "ada@example.com" },
};

/** The store keeps one session per document: every test starts with a fresh module. */
async function freshStore() {
  vi.resetModules();
  return import("./session");
}

async function Reader() {
  const { useSession } = await import("./session");
  return function SessionReader({ label }: { label: string }) {
    const { data, isPending } = useSession();
    return <p>{`${label}: ${isPending ? "pending" : (data?.user.email ?? "nobody")}`}</p>;
  };
}

beforeEach(() => {
  vi.unstubAllGlobals();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the session store", () => {
  it("asks the service once for all its readers and shows them the answer", async () => {
    await freshStore();
    let answer: () => void = () => undefined;
    const service = fakeAuthService({
      "/get-session": () => new Promise<Response>((resolve) => (answer = () => resolve(json(200, ADA)))),
    });
    const SessionReader = await Reader();
    render(
      <>
        <SessionReader label="frame" />
        <SessionReader label="menu" />
      </>,
    );
    expect(screen.getByText("frame: pending")).toBeTruthy();
    await waitFor(() => expect(service.to("/get-session")).toHaveLength(1));
    act(() => answer());
    await screen.findByText("frame: ada@example.com");
    expect(screen.getByText("menu: ada@example.com")).toBeTruthy();
    expect(service.to("/get-session")).toHaveLength(1);
  });

  it.each<{ when: string; route: Route; shown: string }>([
    { when: "the service answers that nobody is signed in", route: () => json(200, null), shown: "nobody" },
    { when: "the service refuses the session", route: () => json(401, { message: "no" }), shown: "nobody (failed)" },
    { when: "the service fails", route: () => json(500, { message: "down" }), shown: "ada@example.com (failed)" },
    {
      when: "the network fails",
      route: () => Promise.reject(new TypeError("Failed to fetch")),
      shown: "ada@example.com (failed)",
    },
  ])("after a known session, shows '$shown' when $when", async ({ route, shown }) => {
    const { refetchSession, useSession } = await freshStore();
    let next: Route = () => json(200, ADA);
    fakeAuthService({ "/get-session": (request) => next(request) });
    function SessionReader() {
      const { data, error } = useSession();
      return <p data-testid="session">{`${data?.user.email ?? "nobody"}${error ? " (failed)" : ""}`}</p>;
    }
    render(<SessionReader />);
    await screen.findByText("ada@example.com");
    next = route;
    await act(() => refetchSession());
    expect(screen.getByTestId("session").textContent).toBe(shown);
  });

  it.each([
    // The shell answers from what it kept (the page then goes offline on its header).
    { when: "the shell kept the session", kept: { status: 200, body: ADA }, shown: "ada@example.com" },
    { when: "the shell kept none", kept: { status: 503, body: { message: "Not available offline" } }, shown: "nobody" },
  ])("inside the shell, started without the service: shows '$shown' when $when", async ({ kept, shown }) => {
    await freshStore();
    const asked: unknown[] = [];
    const shell = {
      invoke: (cmd: string, args: unknown) => {
        asked.push([cmd, args]);
        const body = [...new TextEncoder().encode(JSON.stringify(kept.body))];
        return Promise.resolve({ status: kept.status, content_type: "application/json", headers: {}, body });
      },
      event: { listen: async () => () => undefined },
    };
    Object.assign(window, { __TARVINE__: shell });
    fakeAuthService({ "/get-session": () => Promise.reject(new TypeError("Failed to fetch")) });
    try {
      const SessionReader = await Reader();
      render(<SessionReader label="frame" />);
      await screen.findByText(`frame: ${shown}`);
      expect(asked).toEqual([["api_request", { req: { method: "GET", path: "/api/auth/get-session", headers: {} } }]]);
    } finally {
      delete (window as { __TARVINE__?: unknown }).__TARVINE__;
    }
  });

  it("inside the shell, has the shell keep the session read from the service once per document", async () => {
    const { refetchSession } = await freshStore();
    const asked: string[] = [];
    const body = [...new TextEncoder().encode(JSON.stringify(ADA))];
    Object.assign(window, {
      __TARVINE__: {
        invoke: (cmd: string, args: { req: { path: string } }) => {
          asked.push(`${cmd} ${args.req.path}`);
          return Promise.resolve({ status: 200, content_type: "application/json", headers: {}, body });
        },
        event: { listen: async () => () => undefined },
      },
    });
    fakeAuthService({ "/get-session": () => json(200, ADA) });
    try {
      const SessionReader = await Reader();
      render(<SessionReader label="frame" />);
      await screen.findByText("frame: ada@example.com");
      await act(() => refetchSession());
      await waitFor(() => expect(asked).toEqual(["api_request /api/auth/get-session"]));
    } finally {
      delete (window as { __TARVINE__?: unknown }).__TARVINE__;
    }
  });

  it("asks again when the full client signs in", async () => {
    await freshStore();
    let signedIn = false;
    const service = fakeAuthService({
      "/get-session": () => json(200, signedIn ? ADA : null),
      "/sign-in/email": () => {
        signedIn = true;
        return json(200, { token: "t1", user: ADA.user });
      },
    });
    const SessionReader = await Reader();
    render(<SessionReader label="frame" />);
    await screen.findByText("frame: nobody");
    const { authClient } = await import("./client");
    await act(async () => {
      await authClient.signIn.email({ email: "ada@example.com", password: "secret-words" });
    });
    await screen.findByText("frame: ada@example.com");
    expect(service.to("/get-session")).toHaveLength(2);
  });

  it("asks again every 45 seconds while someone is signed in, and not once nobody is", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await freshStore();
    let answer: unknown = ADA;
    const service = fakeAuthService({ "/get-session": () => json(200, answer) });
    const SessionReader = await Reader();
    render(<SessionReader label="frame" />);
    await screen.findByText("frame: ada@example.com");
    answer = null;
    await act(() => vi.advanceTimersByTimeAsync(45_000));
    await screen.findByText("frame: nobody");
    await act(() => vi.advanceTimersByTimeAsync(3 * 45_000));
    expect(service.to("/get-session")).toHaveLength(2);
  });
});
