"use client";

// Picking an OPML file, previewing what it would add, and starting the import.

import { useRef, useState, type ReactNode } from "react";
import { toast } from "@/lib/toast";
import { Upload } from "lucide-react";
import { Dialog, DialogClose } from "@/components/ui/dialog";
import { Button } from "@/components/ui/button";
import { previewOpml, uploadOpml, type OpmlPreview } from "../api/opml";
import { counted, isOpmlFileName } from "../lib/rules";
import { failureText } from "../lib/failure-text";

function Chip({ children, tone }: { children: ReactNode; tone: "new" | "plain" | "warn" }) {
  const tones = {
    new: "bg-accent/15 text-ink",
    plain: "bg-surface text-ink",
    warn: "bg-danger/15 text-ink",
  };
  return <li className={`rounded-full px-3 py-1 text-sm font-medium ${tones[tone]}`}>{children}</li>;
}

function PreviewDialog({
  preview,
  uploading,
  onOpenChange,
  onConfirm,
}: {
  preview: OpmlPreview | null;
  uploading: boolean;
  onOpenChange(open: boolean): void;
  onConfirm(): void;
}) {
  const fresh = preview?.new_feeds ?? 0;
  const subscribed = preview?.already_subscribed.length ?? 0;
  const duplicates = preview?.duplicate_in_file.length ?? 0;
  const invalid = preview?.invalid_urls.length ?? 0;
  const footer =
    fresh > 0 ? (
      <>
        <DialogClose asChild>
          <Button variant="secondary" disabled={uploading}>
            Cancel
          </Button>
        </DialogClose>
        <Button onClick={onConfirm} disabled={uploading} aria-busy={uploading || undefined}>
          {uploading ? "Uploading…" : `Import ${counted(fresh, "feed", "feeds")}`}
        </Button>
      </>
    ) : (
      <DialogClose asChild>
        <Button>Close</Button>
      </DialogClose>
    );
  return (
    <Dialog
      open={preview !== null}
      onOpenChange={(open) => !uploading && onOpenChange(open)}
      title={fresh > 0 ? "Import OPML" : "No new feeds"}
      description={fresh > 0 ? "Add these feeds to your library" : "Nothing new to add from this file"}
      size="sm"
      sheet
      closeButton={false}
      footer={footer}
    >
      <ul aria-label="Feeds in the file" className="flex flex-wrap gap-2">
        {/* Every count, zeros too: "0 Invalid" tells that the file was checked for it. */}
        <Chip tone="new">{fresh} New</Chip>
        <Chip tone="plain">{subscribed} Subscribed</Chip>
        <Chip tone="plain">{counted(duplicates, "Duplicate", "Duplicates")}</Chip>
        <Chip tone={invalid > 0 ? "warn" : "plain"}>{invalid} Invalid</Chip>
      </ul>
    </Dialog>
  );
}

/**
 * A button that asks for an OPML file, previews it and, once confirmed, starts
 * the import; `onStarted` gets the new job's id.
 */
export function ImportOpmlButton({
  onStarted,
  label = "Choose File",
  variant = "secondary",
}: {
  onStarted(importId: string): void;
  label?: string;
  variant?: "primary" | "secondary" | "link";
}) {
  const input = useRef<HTMLInputElement>(null);
  const [file, setFile] = useState<File | null>(null);
  const [preview, setPreview] = useState<OpmlPreview | null>(null);
  const [reading, setReading] = useState(false);
  const [uploading, setUploading] = useState(false);

  const pick = async (chosen: File | undefined) => {
    // The same file picked again must still fire a change.
    if (input.current) input.current.value = "";
    if (!chosen) return;
    if (!isOpmlFileName(chosen.name)) {
      toast.error("Please select an OPML or XML file");
      return;
    }
    setReading(true);
    try {
      setPreview(await previewOpml(chosen));
      setFile(chosen);
    } catch (error) {
      toast.error(failureText(error, "Failed to read OPML file"));
    } finally {
      setReading(false);
    }
  };

  const confirm = async () => {
    if (!file) return;
    setUploading(true);
    try {
      const answer = await uploadOpml(file);
      setPreview(null);
      setFile(null);
      onStarted(answer.import_id);
    } catch (error) {
      toast.error(failureText(error, "Failed to import OPML"));
    } finally {
      setUploading(false);
    }
  };

  return (
    <>
      <input
        ref={input}
        type="file"
        accept=".opml,.xml,text/x-opml,text/xml,application/xml"
        className="sr-only"
        tabIndex={-1}
        aria-hidden
        data-testid="opml-file-input"
        onChange={(event) => void pick(event.target.files?.[0])}
      />
      <Button
        variant={variant}
        onClick={() => input.current?.click()}
        disabled={reading}
        aria-busy={reading || undefined}
      >
        <Upload className="size-4" aria-hidden />
        {label}
      </Button>
      <PreviewDialog
        preview={preview}
        uploading={uploading}
        onOpenChange={(open) => {
          if (!open) {
            setPreview(null);
            setFile(null);
          }
        }}
        onConfirm={() => void confirm()}
      />
    </>
  );
}
