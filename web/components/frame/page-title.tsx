"use client";

import { useEffect, type ReactNode } from "react";
import { clsx } from "clsx";

/** Sets the document title to "<title> | Tarvine", again whenever it changes. */
export function usePageTitle(title: string | null | undefined): void {
  useEffect(() => {
    if (title) document.title = `${title} | Tarvine`;
  }, [title]);
}

/**
 * A screen's frame: its title in the document and as the heading. Screens
 * whose content is not built yet show only this.
 */
export function Screen({
  title,
  heading,
  children,
  actions,
  wide = false,
}: {
  title: string | null;
  heading?: string;
  children?: ReactNode;
  actions?: ReactNode;
  /** Screens of cards use the window's whole width instead of a reading column. */
  wide?: boolean;
}) {
  usePageTitle(title);
  return (
    <div className={clsx("mx-auto w-full px-4 py-6 sm:px-8 sm:py-8", wide ? "max-w-[120rem]" : "max-w-5xl")}>
      <header className="mb-6 flex items-center justify-between gap-4">
        <h1 className="text-2xl font-semibold tracking-tight text-ink">{heading ?? title ?? ""}</h1>
        {actions}
      </header>
      {children}
    </div>
  );
}
