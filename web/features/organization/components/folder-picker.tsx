"use client";

// "Move to folder": the folders to choose from, searchable, with "no folder"
// first and a way to create the folder that is missing.

import { useState } from "react";
import { Check, FolderPlus } from "lucide-react";
import { Dialog } from "@/components/ui/dialog";
import { PickerChoice, PickerNote, PickerSearch } from "@/components/ui/picker";
import type { Folder } from "@/lib/api/records";
import { compareFolders } from "@/features/sidebar";
import { createFolder } from "../api/folders";

export function FolderPicker({
  open,
  onOpenChange,
  subject,
  folders,
  current,
  noneLabel,
  allowCreate = true,
  onChoose,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** What moves, for "Choose a folder for …". */
  subject: string;
  folders: Folder[];
  /** The folder it is in now (null: none); undefined when it differs across a selection. */
  current?: string | null;
  noneLabel: string;
  allowCreate?: boolean;
  onChoose(folderId: string | null): void;
}) {
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Move to folder"
      description={`Choose a folder for ${subject}`}
      size="sm"
      sheet
    >
      {open && (
        <PickerBody
          folders={folders}
          current={current}
          noneLabel={noneLabel}
          allowCreate={allowCreate}
          onChoose={(id) => {
            onOpenChange(false);
            onChoose(id);
          }}
        />
      )}
    </Dialog>
  );
}

function PickerBody({
  folders,
  current,
  noneLabel,
  allowCreate,
  onChoose,
}: {
  folders: Folder[];
  current?: string | null;
  noneLabel: string;
  allowCreate: boolean;
  onChoose(folderId: string | null): void;
}) {
  const [search, setSearch] = useState("");
  const [creating, setCreating] = useState(false);
  const needle = search.trim().toLowerCase();
  const shown = folders
    .filter((folder) => !needle || folder.name.toLowerCase().includes(needle))
    .sort((a, b) => (a.depth ?? 0) - (b.depth ?? 0) || compareFolders(a, b));
  const exact = folders.some((folder) => folder.name.toLowerCase() === needle);

  const create = async () => {
    setCreating(true);
    const outcome = await createFolder(search.trim());
    setCreating(false);
    if (outcome.ok && outcome.result?.id) onChoose(outcome.result.id);
  };

  const mark = (id: string | null) =>
    current === id ? <Check className="ml-auto size-4 text-accent" aria-label="Current folder" /> : null;

  return (
    <div className="flex flex-col gap-2">
      <PickerSearch
        aria-label="Search folders..."
        placeholder="Search folders..."
        value={search}
        autoFocus
        onChange={(event) => setSearch(event.target.value)}
      />
      <ul className="max-h-72 overflow-y-auto" aria-label="Folders">
        {!needle && (
          <PickerChoice onChoose={() => onChoose(null)}>
            <span className="text-muted">{noneLabel}</span>
            {mark(null)}
          </PickerChoice>
        )}
        {shown.map((folder) => (
          <PickerChoice key={folder.id} onChoose={() => onChoose(folder.id)}>
            <span style={{ paddingLeft: `${folder.depth ?? 0}rem` }}>{folder.name}</span>
            {mark(folder.id)}
          </PickerChoice>
        ))}
        {needle && shown.length === 0 && !allowCreate && <PickerNote>No folders found</PickerNote>}
        {needle && allowCreate && !exact && (
          <PickerChoice onChoose={() => void (creating ? undefined : create())}>
            <FolderPlus className="size-4 text-muted" aria-hidden />
            {`Create folder "${search.trim()}"`}
          </PickerChoice>
        )}
      </ul>
    </div>
  );
}
