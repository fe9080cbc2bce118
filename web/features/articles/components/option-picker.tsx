"use client";

// A multi-picker for the filter dialog: typing searches the service, a
// result is added by choosing it, a chosen entry is removed by its button.

import { useEffect, useId, useState } from "react";
import { X } from "lucide-react";
import { api } from "@/lib/api/client";
import type { FilterOption } from "../lib/filter";

interface Found {
  id: string;
  name?: string | null;
  title?: string | null;
}

export function OptionPicker({
  label,
  placeholder,
  path,
  labelField,
  value,
  onChange,
  disabled,
}: {
  label: string;
  placeholder: string;
  path: string;
  labelField: "name" | "title";
  value: FilterOption[];
  onChange(options: FilterOption[]): void;
  disabled?: boolean;
}) {
  const id = useId();
  const [text, setText] = useState("");
  const [found, setFound] = useState<FilterOption[]>([]);

  useEffect(() => {
    if (disabled) return;
    let live = true;
    const timer = window.setTimeout(() => {
      api
        .get<{ data?: Found[] }>(path, { q: text.trim(), limit: 50 })
        .then((answer) => {
          if (!live) return;
          setFound(
            (answer?.data ?? []).map((entry) => ({
              value: entry.id,
              label: entry[labelField] ?? entry.name ?? entry.title ?? entry.id,
            })),
          );
        })
        .catch(() => live && setFound([]));
    }, 200);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [text, path, labelField, disabled]);

  const chosen = new Set(value.map((o) => o.value));
  const offered = found.filter((o) => !chosen.has(o.value)).slice(0, 8);

  return (
    <fieldset disabled={disabled} className="min-w-0 disabled:opacity-50">
      <label htmlFor={id} className="mb-1 block text-sm font-medium text-ink">
        {label}
      </label>
      {value.length > 0 && (
        <ul className="mb-1.5 flex flex-wrap gap-1.5" aria-label={`Chosen ${label.toLowerCase()}`}>
          {value.map((option) => (
            <li
              key={option.value}
              className="inline-flex items-center gap-1 rounded-full bg-accent/12 py-0.5 pl-2.5 pr-1 text-xs text-ink"
            >
              {option.label}
              <button
                type="button"
                aria-label={`Remove ${option.label}`}
                onClick={() => onChange(value.filter((o) => o.value !== option.value))}
                className="rounded-full p-0.5 hover:bg-accent/20 focus-visible:outline-2 focus-visible:outline-accent"
              >
                <X className="size-3" aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      )}
      <input
        id={id}
        type="search"
        value={text}
        placeholder={placeholder}
        onChange={(event) => setText(event.target.value)}
        className="block w-full rounded-lg border border-line bg-raised px-3 py-1.5 text-sm text-ink placeholder:text-muted focus:border-accent focus:outline-none"
      />
      {text.trim() !== "" && offered.length > 0 && (
        <ul
          className="mt-1 max-h-36 overflow-y-auto rounded-lg border border-line bg-raised p-1"
          aria-label={`${label} results`}
        >
          {offered.map((option) => (
            <li key={option.value}>
              <button
                type="button"
                onClick={() => {
                  onChange([...value, option]);
                  setText("");
                }}
                className="w-full rounded-md px-2 py-1 text-left text-sm text-ink hover:bg-surface focus-visible:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
              >
                {option.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </fieldset>
  );
}
