"use client";

import { RadioGroup } from "radix-ui";
import { clsx } from "clsx";
import { Dialog } from "@/components/ui/dialog";

export interface ReadingPreferences {
  font_family: string;
  font_size: string;
  font_spacing: string;
}

const GROUPS: { field: keyof ReadingPreferences; label: string; options: [string, string][] }[] = [
  {
    field: "font_family",
    label: "Font",
    options: [
      ["atkinson", "Atkinson"],
      ["inter", "Inter"],
      ["literata", "Literata"],
      ["georgia", "Georgia"],
      ["opendyslexic", "OpenDyslexic"],
      ["mono", "Mono"],
    ],
  },
  {
    field: "font_size",
    label: "Text size",
    options: [
      ["xs", "Extra Small"],
      ["s", "Small"],
      ["m", "Medium"],
      ["l", "Large"],
      ["xl", "Extra Large"],
    ],
  },
  {
    field: "font_spacing",
    label: "Line spacing",
    options: [
      ["compact", "Compact"],
      ["normal", "Normal"],
      ["comfortable", "Comfortable"],
    ],
  },
];

/** The family each font choice is drawn in, so the label shows its own font. */
const FONT_PREVIEW: Record<string, string> = {
  atkinson: "var(--font-atkinson), Arial, sans-serif",
  inter: "var(--font-inter), Arial, sans-serif",
  literata: "var(--font-literata), serif",
  georgia: "Georgia, serif",
  opendyslexic: "var(--font-opendyslexic), Arial, sans-serif",
  mono: "var(--font-atkinson-mono), monospace",
};

export function PreferencesDialog({
  open,
  onOpenChange,
  values,
  onChange,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  values: ReadingPreferences;
  onChange(field: keyof ReadingPreferences, value: string): void;
}) {
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Reading Preferences"
      description="Adjust how articles appear for you"
    >
      <div className="flex flex-col gap-5">
        {GROUPS.map((group) => (
          <div key={group.field}>
            <div id={`reading-${group.field}`} className="mb-2 text-sm font-medium">
              {group.label}
            </div>
            <RadioGroup.Root
              aria-labelledby={`reading-${group.field}`}
              value={values[group.field]}
              onValueChange={(value) => onChange(group.field, value)}
              className="flex flex-wrap gap-2"
            >
              {group.options.map(([value, label]) => (
                <RadioGroup.Item
                  key={value}
                  value={value}
                  style={group.field === "font_family" ? { fontFamily: FONT_PREVIEW[value] } : undefined}
                  className={clsx(
                    "rounded-lg border px-3 py-1.5 text-sm focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent",
                    values[group.field] === value
                      ? "border-accent bg-accent/10 text-ink"
                      : "border-line text-ink hover:bg-surface",
                  )}
                >
                  {label}
                </RadioGroup.Item>
              ))}
            </RadioGroup.Root>
          </div>
        ))}
      </div>
    </Dialog>
  );
}
