"use client";

import { useEffect, useState } from "react";
import { Button } from "@/components/ui/button";
import { NOTES_LIMIT, notesError } from "../lib/tags";
import { Dialog } from "@/components/ui/dialog";

export function NotesDialog({
  open,
  onOpenChange,
  notes,
  onSave,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  notes: string | null | undefined;
  onSave(text: string): void;
}) {
  const [text, setText] = useState(notes ?? "");
  useEffect(() => {
    if (open) setText(notes ?? "");
  }, [open, notes]);
  const error = notesError(text);
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Article Notes"
      description="Add your personal notes about this article"
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!error) onSave(text);
        }}
      >
        <textarea
          aria-label="Notes"
          aria-invalid={error ? true : undefined}
          aria-describedby="notes-count"
          placeholder="Add your notes about this article..."
          value={text}
          onChange={(event) => setText(event.target.value)}
          rows={8}
          className="block w-full resize-y rounded-lg border border-line bg-canvas p-3 text-sm text-ink placeholder:text-muted focus:border-accent focus:outline-none"
        />
        <div className="mt-2 flex items-center justify-between gap-2 text-xs">
          <span role={error ? "alert" : undefined} className="text-danger">
            {error}
          </span>
          <span id="notes-count" className={error ? "text-danger" : "text-muted"}>
            {text.length} / {NOTES_LIMIT}
          </span>
        </div>
        <div className="mt-4 flex justify-end">
          <Button type="submit" disabled={Boolean(error)}>
            Save
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
