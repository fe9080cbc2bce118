import { getConnInfo } from "@hono/node-server/conninfo";

/** The peer address of the socket; in-process requests (tests, the feed fetcher) have none. */
export function remoteAddress(c: Parameters<typeof getConnInfo>[0]): string {
  try {
    return getConnInfo(c).remote.address ?? "127.0.0.1";
  } catch {
    return "127.0.0.1";
  }
}

/** True when the request came over a loopback socket (or in process, which is local too). */
export function isLoopbackClient(c: Parameters<typeof getConnInfo>[0]): boolean {
  const address = remoteAddress(c);
  return address === "127.0.0.1" || address === "::1" || address === "::ffff:127.0.0.1";
}
