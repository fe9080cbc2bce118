"use client";

import { forwardRef, type InputHTMLAttributes } from "react";
import { Search } from "lucide-react";

/** The search field of Discover and of the welcome screen: words to look for, or an address. */
export const SearchField = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement> & { label: string }>(
  function SearchField({ label, ...props }, ref) {
    return (
      <label className="relative block">
        <span className="sr-only">{label}</span>
        <Search
          className="pointer-events-none absolute left-3 top-1/2 size-4 -translate-y-1/2 text-muted"
          aria-hidden
        />
        <input
          ref={ref}
          type="search"
          autoComplete="off"
          spellCheck={false}
          {...props}
          className="block w-full rounded-xl border border-line bg-raised py-2.5 pl-9 pr-3 text-ink placeholder:text-muted focus:border-accent focus:outline-none"
        />
      </label>
    );
  },
);
