"use client";

import { useEffect, useId, useState } from "react";
import { Plus } from "lucide-react";
import { Button } from "@/components/ui/button";
import { ChosenChips, PickerChoice, PickerNote, PickerSearch, useSettled } from "@/components/ui/picker";
import type { Tag } from "@/lib/api/records";
import { useTagSearch } from "../api/reader";
import { choicesOf, openSuggestions, type TagChoice } from "../lib/tags";
import { Dialog } from "@/components/ui/dialog";

export function TagsDialog({
  open,
  onOpenChange,
  tags,
  suggested,
  onSave,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  tags: Tag[] | null | undefined;
  suggested: string[] | null | undefined;
  onSave(choices: TagChoice[]): void;
}) {
  const [chosen, setChosen] = useState<TagChoice[]>([]);
  const [text, setText] = useState("");
  const query = useSettled(text.trim(), 200);
  const search = useTagSearch(query, open);
  const listId = useId();

  useEffect(() => {
    if (open) {
      setChosen(choicesOf(tags));
      setText("");
    }
  }, [open, tags]);

  const isChosen = (label: string) => chosen.some((c) => c.label.toLowerCase() === label.trim().toLowerCase());
  const add = (choice: TagChoice) => {
    if (!isChosen(choice.label)) setChosen((list) => [...list, choice]);
    setText("");
  };
  const remove = (choice: TagChoice) => setChosen((list) => list.filter((c) => c !== choice));

  const results = (search.data?.data ?? []).filter((tag) => !isChosen(tag.name));
  const typed = text.trim();
  const exact = (search.data?.data ?? []).some((tag) => tag.name.toLowerCase() === typed.toLowerCase());
  const suggestions = openSuggestions(suggested, chosen);

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Manage Tags"
      description="Search and select tags to assign to this article"
    >
      <ChosenChips label="Chosen tags" options={chosen} onRemove={remove} />
      <PickerSearch
        aria-label="Search tags"
        aria-controls={listId}
        placeholder="Type to search tags..."
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && typed) {
            event.preventDefault();
            const match = (search.data?.data ?? []).find((tag) => tag.name.toLowerCase() === typed.toLowerCase());
            add(match ? { value: match.id, label: match.name } : { value: typed, label: typed });
          }
        }}
        className="mt-3"
      />
      <ul id={listId} aria-label="Tags" className="mt-2 max-h-48 overflow-y-auto">
        {search.isLoading && <PickerNote>Loading tags...</PickerNote>}
        {!search.isLoading && typed && !exact && (
          <PickerChoice onChoose={() => add({ value: typed, label: typed })}>
            <Plus className="size-4" aria-hidden /> Create &quot;{typed}&quot;
          </PickerChoice>
        )}
        {!search.isLoading &&
          results.map((tag) => (
            <PickerChoice key={tag.id} onChoose={() => add({ value: tag.id, label: tag.name })}>
              {tag.name}
            </PickerChoice>
          ))}
        {!search.isLoading && search.data && results.length === 0 && !typed && <PickerNote>No tags found</PickerNote>}
      </ul>
      {suggestions.length > 0 && (
        <div className="mt-3">
          <div className="mb-1 text-xs font-medium uppercase tracking-wide text-muted">Suggestions</div>
          <div className="flex flex-wrap gap-2">
            {suggestions.map((name) => (
              <button
                key={name}
                type="button"
                onClick={() => {
                  const match = (search.data?.data ?? []).find((tag) => tag.name.toLowerCase() === name.toLowerCase());
                  add(match ? { value: match.id, label: match.name } : { value: name, label: name });
                }}
                className="rounded-full border border-line px-2.5 py-1 text-xs hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
              >
                {name}
              </button>
            ))}
          </div>
        </div>
      )}
      <div className="mt-5 flex justify-end">
        <Button onClick={() => onSave(chosen)}>Save</Button>
      </div>
    </Dialog>
  );
}
