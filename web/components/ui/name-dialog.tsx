"use client";

// A dialog that asks for one name: creating and renaming folders, tags,
// subscriptions and saved searches. Blank text cannot be submitted; the
// caller gets the name trimmed, and the dialog closes once the caller has
// taken it (anything but `false`), so a refused name can be corrected.

import { useState, type FormEvent, type ReactNode } from "react";
import { Dialog, FormFooter } from "./dialog";
import { TextField } from "./text-field";

export interface NameDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: string;
  description: string;
  label: string;
  /** The action's label, e.g. "Create tag". */
  submit: string;
  initial?: string;
  placeholder?: string;
  maxLength: number;
  /** The field's form name, for autofill and tests. */
  name?: string;
  /** Returns once the change is under way; the dialog closes unless it answers false. */
  onSubmit(name: string): void | boolean | Promise<boolean | void>;
  /** More fields, drawn below the name. */
  children?: ReactNode;
}

export function NameDialog({ open, onOpenChange, title, description, ...props }: NameDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={title} description={description} size="sm" sheet>
      {open && <NameForm {...props} onDone={() => onOpenChange(false)} />}
    </Dialog>
  );
}

type NameFormProps = Omit<NameDialogProps, "open" | "onOpenChange" | "title" | "description"> & { onDone(): void };

function NameForm({
  label,
  submit,
  initial = "",
  placeholder,
  maxLength,
  name: fieldName = "name",
  onSubmit,
  onDone,
  children,
}: NameFormProps) {
  const [name, setName] = useState(initial.slice(0, maxLength));
  const [busy, setBusy] = useState(false);
  const blank = name.trim() === "";

  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (blank || busy) return;
    setBusy(true);
    let answer: boolean | void;
    try {
      answer = await onSubmit(name.trim());
    } catch {
      // The caller reports its own failure; the name stays for another try.
      answer = false;
    } finally {
      setBusy(false);
    }
    if (answer !== false) onDone();
  };

  return (
    <form onSubmit={send} className="flex flex-col gap-4">
      <TextField
        label={label}
        name={fieldName}
        value={name}
        placeholder={placeholder}
        maxLength={maxLength}
        required
        autoFocus
        autoComplete="off"
        onChange={(event) => setName(event.target.value)}
      />
      {children}
      <FormFooter submit={submit} busy={busy} disabled={blank} />
    </form>
  );
}
