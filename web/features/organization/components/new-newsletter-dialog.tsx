"use client";

// "New newsletter": a title and an optional folder; the service makes up the
// address, which the dialog then shows with a button to copy it.

import { useState, type FormEvent } from "react";
import { toast } from "@/lib/toast";
import { Copy } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogClose, DialogFooter, FormFooter } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";
import type { Subscription } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import { compareFolders } from "@/features/sidebar";
import { createNewsletter } from "../api/subscriptions";

export async function copyAddress(address: string) {
  try {
    await navigator.clipboard.writeText(address);
    toast.success("Email address copied");
  } catch {
    toast.error("Failed to copy email");
  }
}

export function NewNewsletterDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const [created, setCreated] = useState<Subscription | null>(null);
  const change = (next: boolean) => {
    if (!next) setCreated(null);
    onOpenChange(next);
  };
  return (
    <Dialog
      open={open}
      onOpenChange={change}
      title="New newsletter"
      description="A unique email address will be generated for you"
      size="sm"
      sheet
    >
      {open && !created && <NewsletterForm onCreated={setCreated} />}
      {open && created && <CreatedAddress newsletter={created} />}
    </Dialog>
  );
}

const selectClass =
  "block w-full rounded-lg border border-line bg-raised px-3 py-2 text-sm text-ink focus:border-accent focus:outline-none";

function NewsletterForm({ onCreated }: { onCreated(newsletter: Subscription): void }) {
  const folders = useSubscriptionStore((s) => s.folders);
  const [title, setTitle] = useState("");
  const [folderId, setFolderId] = useState("");
  const [missing, setMissing] = useState(false);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!title.trim()) {
      setMissing(true);
      return;
    }
    setBusy(true);
    const outcome = await createNewsletter(title, folderId || null);
    setBusy(false);
    if (outcome.ok) onCreated(outcome.result);
  };

  return (
    <form onSubmit={submit} noValidate className="flex flex-col gap-4">
      <div>
        <TextField
          label="Title"
          name="newsletter-title"
          value={title}
          maxLength={200}
          autoFocus
          autoComplete="off"
          aria-invalid={missing || undefined}
          aria-describedby={missing ? "newsletter-title-error" : undefined}
          onChange={(event) => {
            setTitle(event.target.value);
            if (event.target.value.trim()) setMissing(false);
          }}
        />
        {missing && (
          <p id="newsletter-title-error" role="alert" className="mt-1 text-sm text-danger">
            Please enter a title
          </p>
        )}
      </div>
      <label className="block text-sm">
        <span className="mb-1 block font-medium text-ink">Folder</span>
        <select className={selectClass} value={folderId} onChange={(event) => setFolderId(event.target.value)}>
          <option value="">Uncategorized</option>
          {Object.values(folders)
            .sort(compareFolders)
            .map((folder) => (
              <option key={folder.id} value={folder.id}>
                {folder.name}
              </option>
            ))}
        </select>
      </label>
      <FormFooter submit="Create newsletter" busy={busy} />
    </form>
  );
}

function CreatedAddress({ newsletter }: { newsletter: Subscription }) {
  const address = newsletter.newsletter_address ?? "";
  return (
    <div className="flex flex-col gap-4">
      <p className="text-sm text-ink">{`Send ${newsletter.title} to this address:`}</p>
      <div className="flex items-center gap-2 rounded-lg border border-line bg-surface px-3 py-2">
        <code className="min-w-0 flex-1 break-all text-sm" aria-label="Newsletter address">
          {address}
        </code>
        <Button variant="secondary" onClick={() => void copyAddress(address)} disabled={!address}>
          <Copy className="size-4" aria-hidden />
          Copy
        </Button>
      </div>
      <DialogFooter>
        <DialogClose asChild>
          <Button>Done</Button>
        </DialogClose>
      </DialogFooter>
    </div>
  );
}
