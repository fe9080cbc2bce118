"use client";

import { useEffect } from "react";
import { useRouter } from "next/navigation";

export const OPEN_DISCOVER_EVENT = "tarvine:open-discover";

/** Opens Discover when any part of the page asks for it with the window event. */
export function OpenDiscoverListener() {
  const router = useRouter();
  useEffect(() => {
    const open = () => router.push("/discover");
    window.addEventListener(OPEN_DISCOVER_EVENT, open);
    return () => window.removeEventListener(OPEN_DISCOVER_EVENT, open);
  }, [router]);
  return null;
}
