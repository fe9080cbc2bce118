import Link from "next/link";
import type { ComponentProps } from "react";

/**
 * Every in-app link. Prefetching is off: the desktop program answers a
 * segment prefetch ("<route>/__next._tree.txt") with the start page's payload,
 * which the router rejects and asks for again, for as long as the link is in
 * view. Navigation itself fetches "<route>.txt", which resolves correctly.
 */
export function AppLink(props: ComponentProps<typeof Link>) {
  return <Link prefetch={false} {...props} />;
}
