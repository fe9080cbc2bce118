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

/** The names this machine's loopback answers to; a page on any other name must not reach it. */
const LOOPBACK_NAMES = ["localhost", "127.0.0.1", "[::1]"];

/**
 * True when a request's Host header names the service on loopback at its own port. A page whose
 * own name was rebound to 127.0.0.1 talks to the service over loopback too, but under its name.
 */
export function isOwnLoopbackHost(host: string | undefined, port: number): boolean {
  if (!host) return false;
  const name = host.toLowerCase();
  return LOOPBACK_NAMES.some((n) => name === `${n}:${port}` || (port === 80 && name === n));
}
