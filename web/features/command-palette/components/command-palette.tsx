"use client";

// The command palette's switch and the frame's shortcuts, mounted once by
// the app layout: Ctrl/Meta+K (or the window event
// "tarvine:open-command-palette") opens and closes the palette; Ctrl/Meta+E
// (or "tarvine:open-discover") goes to Discover.

import { useEffect, useState } from "react";
import { useRouter } from "next/navigation";
import dynamic from "next/dynamic";
import { OPEN_DISCOVER_EVENT, discoverAddress, openSearchInPlace, type DiscoverDetail } from "@/lib/subscribe-link";
import { opensDiscover, togglesPalette } from "../lib/frame-keys";

// Not part of the page's first load, but fetched as soon as the window is
// idle after the frame mounts, long before anyone presses Ctrl+K: what is
// typed right after it must reach the palette's field, not the page under it.
const PaletteDialog = dynamic(() => import("./palette-dialog"), { ssr: false });

/** True once the browser has had an idle moment since mounting. */
function useIdle(): boolean {
  const [idle, setIdle] = useState(false);
  useEffect(() => {
    if (typeof window.requestIdleCallback !== "function") {
      const timer = window.setTimeout(() => setIdle(true), 200);
      return () => window.clearTimeout(timer);
    }
    const handle = window.requestIdleCallback(() => setIdle(true), { timeout: 2000 });
    return () => window.cancelIdleCallback(handle);
  }, []);
  return idle;
}

export const OPEN_PALETTE_EVENT = "tarvine:open-command-palette";

export function CommandPalette() {
  const router = useRouter();
  const [open, setOpen] = useState(false);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.repeat) return;
      if (togglesPalette(event)) {
        event.preventDefault();
        setOpen((current) => !current);
      } else if (opensDiscover(event)) {
        event.preventDefault();
        setOpen(false);
        if (!openSearchInPlace()) router.push(discoverAddress(null, true));
      }
    };
    const onOpen = () => setOpen(true);
    const onDiscover = (event: Event) => {
      setOpen(false);
      router.push(discoverAddress((event as CustomEvent<DiscoverDetail | null>).detail, false));
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener(OPEN_PALETTE_EVENT, onOpen);
    window.addEventListener(OPEN_DISCOVER_EVENT, onDiscover);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener(OPEN_PALETTE_EVENT, onOpen);
      window.removeEventListener(OPEN_DISCOVER_EVENT, onDiscover);
    };
  }, [router]);

  const idle = useIdle();
  return idle || open ? <PaletteDialog open={open} onOpenChange={setOpen} /> : null;
}
