"use client";

// Naming a saved search, for saving a new one and for renaming: a field of
// at most 64 characters and an action enabled once the name is not blank.

import { useState, type FormEvent } from "react";
import { Dialog, DialogClose, DialogFooter } from "@/components/ui/dialog";
import { Button } from "@/components/ui/button";
import { TextField } from "@/components/ui/text-field";
import { NAME_MAX_LENGTH } from "../api/saved-searches";

export interface NameDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: string;
  description: string;
  label: string;
  placeholder?: string;
  initialName?: string;
  action: string;
  /** Resolves true when the name was taken; the dialog then closes. */
  onSubmit(name: string): Promise<boolean>;
}

export function NameDialog(props: NameDialogProps) {
  const { open, onOpenChange, title, description } = props;
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={title} description={description} size="sm" sheet>
      {open && <NameForm {...props} />}
    </Dialog>
  );
}

function NameForm({ onOpenChange, label, placeholder, initialName = "", action, onSubmit }: NameDialogProps) {
  const [name, setName] = useState(initialName.slice(0, NAME_MAX_LENGTH));
  const [busy, setBusy] = useState(false);
  const blank = name.trim() === "";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (blank || busy) return;
    setBusy(true);
    const taken = await onSubmit(name.trim());
    setBusy(false);
    if (taken) onOpenChange(false);
  };

  return (
    <form onSubmit={submit} className="flex flex-col gap-5">
      <TextField
        label={label}
        name="saved-search-name"
        value={name}
        placeholder={placeholder}
        maxLength={NAME_MAX_LENGTH}
        autoComplete="off"
        autoFocus
        onChange={(event) => setName(event.target.value)}
      />
      <DialogFooter>
        <DialogClose asChild>
          <Button variant="secondary">Cancel</Button>
        </DialogClose>
        <Button type="submit" disabled={blank || busy} aria-busy={busy || undefined}>
          {action}
        </Button>
      </DialogFooter>
    </form>
  );
}
