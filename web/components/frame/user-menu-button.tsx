"use client";

import type { ComponentPropsWithRef } from "react";
import { ChevronsUpDown, CircleUser } from "lucide-react";
import { useSession } from "@/lib/auth/session";

export interface UserMenuProps {
  /** The narrow rail: the icon only. */
  compact?: boolean;
  allowShortcuts?: boolean;
}

/** The menu's trigger. The menu primitive passes its handlers and ref through the spread props. */
export function UserMenuButton({ compact = false, ...props }: { compact?: boolean } & ComponentPropsWithRef<"button">) {
  const { data } = useSession();
  const user = data?.user;
  const label = user?.name || user?.email || "User";
  return (
    <button
      type="button"
      aria-label={compact ? "User menu" : `User menu: ${label}`}
      aria-haspopup="menu"
      className="flex w-full items-center gap-2 rounded-lg px-2 py-2 text-left text-sm text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
      {...props}
    >
      <CircleUser className="size-5 shrink-0 text-muted" aria-hidden />
      {!compact && (
        <>
          <span className="min-w-0 flex-1 truncate">{label}</span>
          <ChevronsUpDown className="size-4 text-muted" aria-hidden />
        </>
      )}
    </button>
  );
}
