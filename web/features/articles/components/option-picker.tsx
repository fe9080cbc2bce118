"use client";

// A multi-picker for the filter dialog: typing searches the service, a
// result is added by choosing it, a chosen entry is removed by its button.

import { useId, useState } from "react";
import useSWR from "swr";
import { ChosenChips, PickerChoice, PickerSearch, useSettled } from "@/components/ui/picker";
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
  const query = useSettled(text.trim(), 200);
  const search = useSWR<{ data?: Found[] }>(
    disabled || !query ? null : `${path}?q=${encodeURIComponent(query)}&limit=50`,
    { shouldRetryOnError: false },
  );

  const chosen = new Set(value.map((o) => o.value));
  const offered = (search.data?.data ?? [])
    .map((entry) => ({ value: entry.id, label: entry[labelField] ?? entry.name ?? entry.title ?? entry.id }))
    .filter((o) => !chosen.has(o.value))
    .slice(0, 8);

  return (
    <fieldset disabled={disabled} className="min-w-0 disabled:opacity-50">
      <label htmlFor={id} className="mb-1 block text-sm font-medium text-ink">
        {label}
      </label>
      <ChosenChips
        label={`Chosen ${label.toLowerCase()}`}
        options={value}
        onRemove={(option) => onChange(value.filter((o) => o.value !== option.value))}
      />
      <PickerSearch id={id} value={text} placeholder={placeholder} onChange={(event) => setText(event.target.value)} />
      {text.trim() !== "" && offered.length > 0 && (
        <ul
          className="mt-1 max-h-36 overflow-y-auto rounded-lg border border-line bg-raised p-1"
          aria-label={`${label} results`}
        >
          {offered.map((option) => (
            <PickerChoice
              key={option.value}
              onChoose={() => {
                onChange([...value, option]);
                setText("");
              }}
            >
              {option.label}
            </PickerChoice>
          ))}
        </ul>
      )}
    </fieldset>
  );
}
