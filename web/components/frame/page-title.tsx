"use client";

import { useEffect, type ReactNode } from "react";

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
}: {
  title: string | null;
  heading?: string;
  children?: ReactNode;
  actions?: ReactNode;
}) {
  usePageTitle(title);
  return (
    <div className="mx-auto w-full max-w-5xl px-4 py-6 sm:px-8 sm:py-8">
      <header className="mb-6 flex items-center justify-between gap-4">
        <h1 className="text-2xl font-semibold tracking-tight text-ink">{heading ?? title ?? ""}</h1>
        {actions}
      </header>
      {children}
    </div>
  );
}
