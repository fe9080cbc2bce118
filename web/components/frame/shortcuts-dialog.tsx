"use client";

import { Dialog } from "radix-ui";
import { SHORTCUT_GROUPS } from "./shortcuts";
import { useShortcutsDialog } from "./shortcuts-state";

export function ShortcutsDialog() {
  const { open, setOpen } = useShortcutsDialog();
  return (
    <Dialog.Root open={open} onOpenChange={setOpen}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-50 max-h-[85dvh] w-[min(36rem,92vw)] -translate-x-1/2 -translate-y-1/2 overflow-y-auto rounded-2xl border border-line bg-raised p-6 text-ink shadow-xl">
          <Dialog.Title className="text-lg font-semibold">Keyboard Shortcuts</Dialog.Title>
          <Dialog.Description className="sr-only">The keys that work across Tarvine</Dialog.Description>
          <div className="mt-4 grid gap-5 sm:grid-cols-2">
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
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
