"use client";

import Link from "next/link";
import type { ComponentProps, MouseEvent } from "react";
import { staysOnExportedPage } from "./app-link-route";

type LinkProps = ComponentProps<typeof Link>;

/** A click the browser would follow in this tab (not a new tab, window or download). */
function followsInPlace(event: MouseEvent<HTMLAnchorElement>, target: string | undefined): boolean {
  if (event.defaultPrevented || event.button !== 0) return false;
  if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return false;
  return !target || target === "_self";
}

/**
 * Every in-app link. Prefetching is off: the desktop program answers a
 * segment prefetch ("<route>/__next._tree.txt") with the start page's payload,
 * which the router rejects and asks for again, for as long as the link is in
 * view. Navigation itself fetches "<route>.txt", which resolves correctly.
 *
 * A link to another id of the page on screen (one feed to the next) only
 * changes the address: the router would fetch the same placeholder payload
 * again on every such move, and a list whose items are cached could not show
 * before that answer.
 */
export function AppLink({ onClick, ...props }: LinkProps) {
  const followAddress = (event: MouseEvent<HTMLAnchorElement>) => {
    onClick?.(event);
    if (typeof props.href !== "string" || props.onNavigate || !followsInPlace(event, props.target)) return;
    const url = new URL(props.href, window.location.href);
    if (url.origin !== window.location.origin || !staysOnExportedPage(window.location.pathname, url.pathname)) return;
    event.preventDefault();
    const address = `${url.pathname}${url.search}${url.hash}`;
    // The router follows both: the page reads the new address from it.
    if (props.replace) window.history.replaceState(null, "", address);
    else window.history.pushState(null, "", address);
  };
  return <Link prefetch={false} {...props} onClick={followAddress} />;
}
