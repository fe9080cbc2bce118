"use client";

import { useEffect, type ReactNode } from "react";
import { useRouter } from "next/navigation";
import { useSession } from "@/lib/auth/session";
import { signInAddressFor } from "@/lib/auth/redirect";
import { isSigningOut } from "@/lib/auth/signing-out";
import { markAppReady } from "@/lib/splash";
import { AppFrame } from "@/components/frame/app-frame";
import { PinnedFeeds, SidebarTree } from "@/features/sidebar";
import { CompactPlayer, MiniPlayer, PlayerHost } from "@/features/player";
import { CommandPalette } from "@/features/command-palette";

const FRAME_SLOTS = { FeedTree: SidebarTree, PinnedFeeds, Player: PlayerHost, MiniPlayer, CompactPlayer };

/** Every signed-in route: the sign-in guard, then the frame. */
export default function AppLayout({ children }: { children: ReactNode }) {
  const router = useRouter();
  const { data, isPending } = useSession();
  const signedIn = Boolean(data?.user);

  useEffect(() => {
    if (isPending) return;
    if (!signedIn) {
      // Signing out replaces the document with its own sign-in address.
      if (isSigningOut()) return;
      router.replace(signInAddressFor(`${window.location.pathname}${window.location.search}`));
      return;
    }
    markAppReady();
    try {
      if (!sessionStorage.getItem("app_opened")) sessionStorage.setItem("app_opened", "1");
    } catch {}
  }, [isPending, signedIn, router]);

  if (isPending || !signedIn) return null;
  return (
    <AppFrame slots={FRAME_SLOTS}>
      {children}
      <CommandPalette />
    </AppFrame>
  );
}
