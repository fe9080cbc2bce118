"use client";

// A row of tabs that are addresses of their own (each tab a page), marked for
// assistive technology by the current page rather than as a tab widget.

import { clsx } from "clsx";
import { AppLink } from "./app-link";

export interface NavTab {
  href: string;
  label: string;
}

export function NavTabs({ label, tabs, current }: { label: string; tabs: readonly NavTab[]; current: string }) {
  return (
    <nav aria-label={label} className="mb-5 overflow-x-auto border-b border-line">
      <ul className="flex gap-1">
        {tabs.map((tab) => (
          <li key={tab.href}>
            <AppLink
              href={tab.href}
              aria-current={tab.href === current ? "page" : undefined}
              className={clsx(
                "-mb-px inline-block whitespace-nowrap border-b-2 px-3 py-2 text-sm font-medium focus-visible:outline-2 focus-visible:outline-accent",
                tab.href === current ? "border-accent text-ink" : "border-transparent text-muted hover:text-ink",
              )}
            >
              {tab.label}
            </AppLink>
          </li>
        ))}
      </ul>
    </nav>
  );
}
