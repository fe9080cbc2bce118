"use client";

import { useEffect, type ReactNode } from "react";
import { clsx } from "clsx";

// The titles screens ask for, the latest last: the latest one holds, as a
// plain assignment from each screen's effect would have it. One watcher for
// all of them, so two screens shown at once cannot take turns forever.
const claims: { title: string }[] = [];
let headWatch: MutationObserver | null = null;

function applyLatestTitle() {
  const latest = claims.at(-1);
  if (latest && document.title !== latest.title) document.title = latest.title;
}

/**
 * Sets the document title to "<title> | Tarvine", again whenever it changes.
 * After a navigation within the page the router writes the bundle's default
 * title into the head later than the screen's effect runs, so the head is
 * watched while a screen with a title is shown and its title put back.
 */
export function usePageTitle(title: string | null | undefined): void {
  useEffect(() => {
    if (!title) return;
    const claim = { title: `${title} | Tarvine` };
    claims.push(claim);
    if (!headWatch) {
      headWatch = new MutationObserver(applyLatestTitle);
      headWatch.observe(document.head, { childList: true, subtree: true, characterData: true });
    }
    applyLatestTitle();
    return () => {
      claims.splice(claims.indexOf(claim), 1);
      if (claims.length > 0) return applyLatestTitle();
      headWatch?.disconnect();
      headWatch = null;
    };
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
