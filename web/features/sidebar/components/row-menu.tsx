"use client";

import { useState } from "react";
import dynamic from "next/dynamic";
import { clsx } from "clsx";
import { MoreHorizontal } from "lucide-react";
import type { MenuAction, MenuEntry } from "../lib/menu";

export const triggerClass = (open: boolean) =>
  clsx(
    "shrink-0 rounded p-0.5 text-muted hover:bg-raised hover:text-ink focus-visible:opacity-100 focus-visible:outline-2 focus-visible:outline-accent group-hover:opacity-100",
    open ? "opacity-100" : "opacity-0",
  );

interface RowMenuProps {
  name: string;
  entries: MenuEntry[];
  open: boolean;
  onOpenChange(open: boolean): void;
  onAction(action: MenuAction): void;
}

function LightTrigger({ name, open, onClick }: { name: string; open: boolean; onClick?: () => void }) {
  return (
    <button
      type="button"
      aria-label={`Actions for ${name}`}
      aria-haspopup="menu"
      className={triggerClass(open)}
      onClick={onClick}
    >
      <MoreHorizontal className="size-4" aria-hidden />
    </button>
  );
}

// The menu primitives load with the first menu a user opens, not with
// every signed-in page; the changes its entries make come with them.
const RowMenuContent = dynamic(
  () => Promise.all([import("./row-menu-content"), import("../api/actions")]).then(([m]) => m.RowMenuContent),
  {
    ssr: false,
    loading: () => <LightTrigger name="" open />,
  },
);

/**
 * A row's actions: the button opens them from the keyboard, a secondary
 * click on the row opens them too (the row drives `open`).
 */
export function RowMenu(props: RowMenuProps) {
  const [wanted, setWanted] = useState(false);
  if (!wanted && !props.open) {
    return (
      <LightTrigger
        name={props.name}
        open={false}
        onClick={() => {
          setWanted(true);
          props.onOpenChange(true);
        }}
      />
    );
  }
  return <RowMenuContent {...props} />;
}
