"use client";

import { usePathname } from "next/navigation";
import { useSyncExternalStore } from "react";
import { routeIdFromPathname } from "./route-id";

const noSubscription = () => () => {};

/**
 * The id of the dynamic route the browser is showing. While the exported
 * document is rendered at build time and while it hydrates, the address is
 * the placeholder one, so this answers null there and the real id on the
 * first client render; the server-rendered markup and the hydrated markup
 * therefore agree.
 */
export function useRouteId(): string | null {
  const pathname = usePathname();
  const inBrowser = useSyncExternalStore(
    noSubscription,
    () => true,
    () => false,
  );
  return inBrowser ? routeIdFromPathname(pathname) : null;
}
