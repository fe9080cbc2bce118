import { Button } from "@/components/ui/button";
import { DialogClose, DialogFooter } from "@/components/ui/dialog";

/** "Cancel" and the form's submit button; both wait while the form is being sent. */
export function FormFooter({ submit, busy, disabled = false }: { submit: string; busy: boolean; disabled?: boolean }) {
  return (
    <DialogFooter>
      <DialogClose asChild>
        <Button variant="secondary" disabled={busy}>
          Cancel
        </Button>
      </DialogClose>
      <Button type="submit" disabled={busy || disabled} aria-busy={busy || undefined}>
        {submit}
      </Button>
    </DialogFooter>
  );
}
