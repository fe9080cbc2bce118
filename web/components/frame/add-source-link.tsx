"use client";

// The frame's "Add": the way to a new feed, podcast or newsletter from every
// width. It leads where Ctrl+E does, Discover's search field, in which a
// pasted address starts the subscribe flow.

import { clsx } from "clsx";
import { Plus } from "lucide-react";
import { AppLink } from "@/components/ui/app-link";
import { discoverAddress, openSearchInPlace } from "@/lib/subscribe-link";

export const ADD_SOURCE_HREF = discoverAddress(null, true);

const TITLE = "Add feeds, podcasts and newsletters";

export function AddSourceLink({
  variant,
  onNavigate,
}: {
  /** "heading": a small labelled button beside a section heading; "rail": an icon of the compact sidebar. */
  variant: "heading" | "rail";
  onNavigate?: () => void;
}) {
  return (
    <AppLink
      href={ADD_SOURCE_HREF}
      title={TITLE}
      aria-label={variant === "rail" ? "Add" : undefined}
      onClick={(event) => {
        if (openSearchInPlace()) event.preventDefault();
        onNavigate?.();
      }}
      className={clsx(
        "inline-flex items-center rounded-lg text-muted hover:text-ink focus-visible:outline-2 focus-visible:outline-accent",
        variant === "rail" ? "p-2 hover:bg-raised" : "gap-1 px-1.5 py-1 text-xs font-medium hover:bg-raised",
      )}
    >
      <Plus className={variant === "rail" ? "size-5" : "size-4"} aria-hidden />
      {variant === "heading" && "Add"}
    </AppLink>
  );
}
