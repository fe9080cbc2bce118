"use client";

// The command palette's switch and the frame's shortcuts, mounted once by
// the app layout: Ctrl/Meta+K (or the window event
// "tarvine:open-command-palette") opens and closes the palette; Ctrl/Meta+E
// (or "tarvine:open-discover") goes to Discover.

import { useEffect, useState } from "react";
import { useRouter } from "next/navigation";
import { discoverAddress, opensDiscover, togglesPalette, type DiscoverDetail } from "../lib/frame-keys";
// Loaded with the frame, not on first use: what is typed right after Ctrl+K
// must reach the palette's field, not the page under it.
import PaletteDialog from "./palette-dialog";

export const OPEN_PALETTE_EVENT = "tarvine:open-command-palette";
export const OPEN_DISCOVER_EVENT = "tarvine:open-discover";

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
        router.push(discoverAddress(null, true));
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

  return <PaletteDialog open={open} onOpenChange={setOpen} />;
}
