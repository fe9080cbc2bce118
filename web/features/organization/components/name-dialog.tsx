"use client";

// One text field in a dialog: creating and renaming folders, tags and
// subscriptions. Blank text cannot be submitted; the caller gets it trimmed.

import { useState, type FormEvent } from "react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogClose, DialogFooter } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";

export interface NameDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: string;
  description: string;
  label: string;
  submit: string;
  initial?: string;
  maxLength: number;
  /** Returns once the change is under way; the dialog closes unless it answers false. */
  onSubmit(name: string): void | boolean | Promise<boolean>;
  children?: React.ReactNode;
}

export function NameDialog({ open, onOpenChange, ...props }: NameDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={props.title} description={props.description} size="sm" sheet>
      {open && <NameForm {...props} onDone={() => onOpenChange(false)} />}
    </Dialog>
  );
}

function NameForm({
  label,
  submit,
  initial = "",
  maxLength,
  onSubmit,
  onDone,
  children,
}: Omit<NameDialogProps, "open" | "onOpenChange" | "title" | "description"> & { onDone(): void }) {
  const [name, setName] = useState(initial);
  const [busy, setBusy] = useState(false);
  const send = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    const answer = await onSubmit(trimmed);
    setBusy(false);
    if (answer !== false) onDone();
  };
  return (
    <form onSubmit={send} className="flex flex-col gap-4">
      <TextField
        label={label}
        name="name"
        value={name}
        maxLength={maxLength}
        required
        autoFocus
        autoComplete="off"
        onChange={(event) => setName(event.target.value)}
      />
      {children}
      <DialogFooter>
        <DialogClose asChild>
          <Button variant="secondary">Cancel</Button>
        </DialogClose>
        <Button type="submit" disabled={busy || !name.trim()}>
          {submit}
        </Button>
      </DialogFooter>
    </form>
  );
}
