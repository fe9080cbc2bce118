"use client";

// A secret the service shows once (a webhook's signing secret, a new API
// key): shown with "Copy" until the dialog closes, then gone from the page.

import type { ReactNode } from "react";
import { toast } from "@/lib/toast";
import { Dialog, DialogClose } from "@/components/ui/dialog";
import { Button } from "@/components/ui/button";

async function copy(text: string) {
  try {
    await navigator.clipboard.writeText(text);
    toast.success("Copied to clipboard");
  } catch {
    toast.error("Failed to copy");
  }
}

export function OneTimeSecretDialog({
  title,
  label,
  secret,
  note,
  onClose,
}: {
  title: string;
  /** What the secret is, read out with it. */
  label: string;
  /** The secret; null keeps the dialog closed. */
  secret: string | null;
  note?: ReactNode;
  onClose(): void;
}) {
  return (
    <Dialog
      open={secret !== null}
      onOpenChange={(open) => !open && onClose()}
      title={title}
      description="You will not be able to see it again"
      footer={
        <DialogClose asChild>
          <Button>Done</Button>
        </DialogClose>
      }
    >
      <p className="mb-1 text-sm font-medium">{label}</p>
      <div className="flex items-stretch gap-2">
        <code
          aria-label={label}
          className="min-w-0 flex-1 select-all break-all rounded-lg border border-line bg-surface px-3 py-2 font-mono text-sm"
        >
          {secret}
        </code>
        <Button variant="secondary" onClick={() => secret && void copy(secret)}>
          Copy
        </Button>
      </div>
      {note && <p className="mt-3 text-sm text-muted">{note}</p>}
    </Dialog>
  );
}
