"use client";

// The "Send to…" dialog: which of several linked read-later services gets the article.

import { Dialog } from "@/components/ui/dialog";
import { Button } from "@/components/ui/button";
import type { ReadLaterService } from "../lib/services";

export function ReadLaterChooser({
  open,
  onOpenChange,
  services,
  onChoose,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  services: readonly ReadLaterService[];
  onChoose(service: ReadLaterService): void;
}) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Send to…" size="sm">
      <ul className="space-y-2">
        {services.map((service) => (
          <li key={service.id}>
            <Button variant="secondary" className="w-full justify-start" onClick={() => onChoose(service)}>
              {service.name}
            </Button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
