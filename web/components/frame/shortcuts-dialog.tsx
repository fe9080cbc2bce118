"use client";

import { Dialog } from "@/components/ui/dialog";
import { SHORTCUT_GROUPS } from "./shortcuts";
import { useShortcutsDialog } from "./shortcuts-state";

export function ShortcutsDialog() {
  const { open, setOpen } = useShortcutsDialog();
  return (
    <Dialog
      open={open}
      onOpenChange={setOpen}
      title="Keyboard Shortcuts"
      description="The keys that work across Tarvine"
      hideDescription
      size="lg"
    >
      <div className="grid gap-5 sm:grid-cols-2">
        {SHORTCUT_GROUPS.map((group) => (
          <section key={group.title} aria-labelledby={`shortcuts-${group.title}`}>
            <h3
              id={`shortcuts-${group.title}`}
              className="mb-2 text-xs font-semibold uppercase tracking-wide text-muted"
            >
              {group.title}
            </h3>
            <dl className="flex flex-col gap-1.5 text-sm">
              {group.entries.map((entry) => (
                <div key={entry.label} className="flex items-center justify-between gap-3">
                  <dt>{entry.label}</dt>
                  <dd>
                    <kbd className="rounded-md border border-line bg-surface px-1.5 py-0.5 font-mono text-xs">
                      {entry.keys}
                    </kbd>
                  </dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
    </Dialog>
  );
}
