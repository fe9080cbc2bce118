"use client";

// The reader's "Send to" entry: what it offers follows the linked services
// (see sendToChoice), and with several a small dialog asks which one.

import { useState, type ReactNode } from "react";
import { useRouter } from "next/navigation";
import { toast } from "@/lib/toast";
import type { ActionMenuEntry } from "@/components/ui/action-menu";
import { lazyWhenOpen } from "@/components/ui/lazy-when-open";
import type { Item } from "@/lib/api/records";
import { sendToReadLater, useIntegrations } from "../api/integrations";
import { sendToChoice, sendToLabel, type ReadLaterService } from "../lib/services";

// Most readers link one service or none: the chooser loads when first needed.
const ReadLaterChooser = lazyWhenOpen(() => import("./read-later-chooser").then((m) => m.ReadLaterChooser));

const INTEGRATIONS_PATH = "/automation/integrations";

async function send(itemId: string, service: ReadLaterService) {
  const id = toast.loading("Sending...");
  try {
    const answer = await sendToReadLater(itemId, service.id);
    toast.success(answer?.message || `Sent to ${service.name}`, { id });
  } catch (error) {
    toast.error(error instanceof Error && error.message ? error.message : "Failed to send", { id });
  }
}

export interface ReadLaterMenuSlot {
  entry(item: Item): ActionMenuEntry | null;
  /** The chooser dialog; render it beside the reader. */
  element: ReactNode;
}

/** `enabled` false (no article shown yet) leaves the links unasked. */
export function useReadLaterMenu(enabled = true): ReadLaterMenuSlot {
  const router = useRouter();
  const { data } = useIntegrations(enabled);
  const [choosing, setChoosing] = useState<{ itemId: string; services: ReadLaterService[] } | null>(null);

  const entry = (item: Item): ActionMenuEntry | null => {
    // Until the links are known the menu offers nothing rather than the wrong thing.
    if (!data) return null;
    const choice = sendToChoice(data.data ?? [], item.feeds?.[0]?.source_type === "newsletter");
    const label = sendToLabel(choice);
    switch (choice.kind) {
      case "none":
      case "relink":
        return { id: "read-later", label, onSelect: () => router.push(INTEGRATIONS_PATH) };
      case "one":
        return { id: "read-later", label, onSelect: () => void send(item.id, choice.service) };
      case "several":
        return { id: "read-later", label, onSelect: () => setChoosing({ itemId: item.id, services: choice.services }) };
    }
  };

  const element = (
    <ReadLaterChooser
      open={choosing !== null}
      onOpenChange={(open) => !open && setChoosing(null)}
      services={choosing?.services ?? []}
      onChoose={(service) => {
        if (!choosing) return;
        setChoosing(null);
        void send(choosing.itemId, service);
      }}
    />
  );

  return { entry, element };
}
