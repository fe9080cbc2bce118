"use client";

import { useState, type FormEvent, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { Dialog } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";
import { reloadSidebar } from "@/lib/api/sidebar";
import type { Folder } from "@/lib/api/records";
import { useSubscriptionStore } from "@/lib/stores/subscriptions";
import * as actions from "../api/actions";
import { useSidebarUi, type TreeAction } from "../hooks/use-sidebar-ui";
import { moveTargets } from "../lib/scope";
import { MAX_FOLDER_DEPTH, compareFolders } from "../lib/tree";

function SidebarDialog({
  open,
  onClose,
  title,
  description,
  children,
}: {
  open: boolean;
  onClose(): void;
  title: string;
  description: string;
  children: ReactNode;
}) {
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !next && onClose()}
      title={title}
      description={description}
      size="sm"
      closeButton={false}
    >
      {children}
    </Dialog>
  );
}

function DialogButtons({
  onCancel,
  submit,
  busy,
  danger,
}: {
  onCancel(): void;
  submit: string;
  busy: boolean;
  danger?: boolean;
}) {
  return (
    <div className="mt-5 flex justify-end gap-2">
      <Button variant="secondary" onClick={onCancel}>
        Cancel
      </Button>
      <Button type="submit" disabled={busy} className={danger ? "bg-danger text-white" : undefined}>
        {submit}
      </Button>
    </div>
  );
}

const selectClass =
  "block w-full rounded-lg border border-line bg-raised px-3 py-2 text-sm text-ink focus:border-accent focus:outline-none";

/** Folders sorted for a picker, indented by level. */
function folderOptions(folders: Folder[]) {
  return [...folders]
    .sort((a, b) => (a.depth ?? 0) - (b.depth ?? 0) || compareFolders(a, b))
    .map((f) => (
      <option key={f.id} value={f.id}>
        {`${"\u2003".repeat(f.depth ?? 0)}${f.name}`}
      </option>
    ));
}

const ctx = { reloadSidebar };

function FolderDialog() {
  const { open, parentId } = useSidebarUi((s) => s.folderDialog);
  const close = useSidebarUi((s) => s.closeFolderDialog);
  const folders = useSubscriptionStore((s) => s.folders);
  const [name, setName] = useState("");
  const [parent, setParent] = useState<string>("");
  const [busy, setBusy] = useState(false);
  const [opened, setOpened] = useState(false);
  if (open !== opened) {
    setOpened(open);
    if (open) {
      setName("");
      setParent(parentId ?? "");
    }
  }
  const parents = Object.values(folders).filter((f) => (f.depth ?? 0) < MAX_FOLDER_DEPTH);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return;
    setBusy(true);
    const outcome = await actions.createFolder(trimmed, parent || null, ctx);
    setBusy(false);
    if (outcome.ok) close();
  };

  return (
    <SidebarDialog open={open} onClose={close} title="New folder" description="Group your feeds in a folder.">
      <form onSubmit={submit} className="flex flex-col gap-3">
        <TextField
          label="Name"
          name="folder-name"
          value={name}
          maxLength={100}
          required
          autoFocus
          onChange={(e) => setName(e.target.value)}
        />
        <label className="block text-sm">
          <span className="mb-1 block font-medium">Parent folder</span>
          <select className={selectClass} value={parent} onChange={(e) => setParent(e.target.value)}>
            <option value="">None (top level)</option>
            {folderOptions(parents)}
          </select>
        </label>
        <DialogButtons onCancel={close} submit="Create" busy={busy || !name.trim()} />
      </form>
    </SidebarDialog>
  );
}

function targetName(action: TreeAction) {
  return action.target.kind === "feed" ? action.target.feed.title : action.target.folder.name;
}

function RenameDialog({ action, onClose }: { action: TreeAction; onClose(): void }) {
  const [name, setName] = useState(targetName(action));
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return;
    onClose();
    if (trimmed !== targetName(action)) void actions.rename(action.target, trimmed, ctx);
  };
  return (
    <SidebarDialog
      open
      onClose={onClose}
      title={action.target.kind === "feed" ? "Rename feed" : "Rename folder"}
      description={`A new name for ${targetName(action)}.`}
    >
      <form onSubmit={submit}>
        <TextField
          label="Name"
          name="rename"
          value={name}
          maxLength={action.target.kind === "feed" ? 200 : 100}
          required
          autoFocus
          onChange={(e) => setName(e.target.value)}
        />
        <DialogButtons onCancel={onClose} submit="Rename" busy={!name.trim()} />
      </form>
    </SidebarDialog>
  );
}

function MoveDialog({ action, onClose }: { action: TreeAction; onClose(): void }) {
  const folders = useSubscriptionStore((s) => s.folders);
  const { target } = action;
  const currentParent = target.kind === "feed" ? (target.feed.folder_id ?? "") : (target.folder.parent_id ?? "");
  const [choice, setChoice] = useState(currentParent);
  const choices =
    target.kind === "feed" ? Object.values(folders) : moveTargets(folders, target.folder.id, MAX_FOLDER_DEPTH);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onClose();
    if (choice !== currentParent) void actions.moveTo(target, choice || null, ctx);
  };
  return (
    <SidebarDialog
      open
      onClose={onClose}
      title="Move to folder"
      description={`Choose where ${targetName(action)} belongs.`}
    >
      <form onSubmit={submit}>
        <label className="block text-sm">
          <span className="mb-1 block font-medium">Folder</span>
          <select className={selectClass} value={choice} onChange={(e) => setChoice(e.target.value)} autoFocus>
            <option value="">{target.kind === "feed" ? "Uncategorized" : "None (top level)"}</option>
            {folderOptions(choices)}
          </select>
        </label>
        <DialogButtons onCancel={onClose} submit="Move" busy={false} />
      </form>
    </SidebarDialog>
  );
}

function DeleteDialog({ action, onClose }: { action: TreeAction; onClose(): void }) {
  const feed = action.target.kind === "feed";
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onClose();
    void actions.removeTarget(action.target, ctx);
  };
  return (
    <SidebarDialog
      open
      onClose={onClose}
      title={feed ? `Unsubscribe from ${targetName(action)}?` : `Delete ${targetName(action)}?`}
      description={
        feed
          ? "Its articles leave your lists; saved articles stay saved."
          : "Its subfolders move to the top level and its feeds to Uncategorized."
      }
    >
      <form onSubmit={submit}>
        <DialogButtons onCancel={onClose} submit={feed ? "Unsubscribe" : "Delete"} busy={false} danger />
      </form>
    </SidebarDialog>
  );
}

/** The folder dialog and the dialog of the row action in progress. */
export function SidebarDialogs() {
  const treeAction = useSidebarUi((s) => s.treeAction);
  const request = useSidebarUi((s) => s.request);
  const close = () => request(null);
  const key = treeAction
    ? `${treeAction.kind}:${treeAction.target.kind === "feed" ? treeAction.target.feed.id : treeAction.target.folder.id}`
    : "";
  return (
    <>
      <FolderDialog />
      {treeAction?.kind === "rename" && <RenameDialog key={key} action={treeAction} onClose={close} />}
      {treeAction?.kind === "move" && <MoveDialog key={key} action={treeAction} onClose={close} />}
      {treeAction?.kind === "delete" && <DeleteDialog key={key} action={treeAction} onClose={close} />}
    </>
  );
}
