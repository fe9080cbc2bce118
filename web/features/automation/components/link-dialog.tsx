"use client";

// "Link <Name>": the fields the read-later service needs. On failure the
// fields are cleared, so a refused secret does not linger in the page.

import { useEffect, useId, useState } from "react";
import { toast } from "@/lib/toast";
import { Dialog, FormFooter } from "@/components/ui/dialog";
import { TextField } from "@/components/ui/text-field";
import { linkIntegration } from "../api/automation";
import type { ReadLaterService } from "../lib/services";

const INPUT_TYPES = { secret: "password", text: "text", address: "url" } as const;

export function LinkDialog({
  service,
  onClose,
  onLinked,
}: {
  /** The service being linked; none keeps the dialog closed. */
  service: ReadLaterService | null;
  onClose(): void;
  onLinked(): void;
}) {
  const [values, setValues] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);
  const ids = useId();

  useEffect(() => setValues({}), [service]);

  if (!service) return null;
  const missing = service.fields.some((f) => !f.optional && !(values[f.key] ?? "").trim());

  async function submit(event: React.FormEvent) {
    event.preventDefault();
    if (!service || busy || missing) return;
    const config = Object.fromEntries(
      service.fields.flatMap((f) => {
        const value = f.kind === "secret" ? (values[f.key] ?? "") : (values[f.key] ?? "").trim();
        return value === "" && f.optional ? [] : [[f.key, value]];
      }),
    );
    setBusy(true);
    try {
      await linkIntegration(service.id, config);
      toast.success(`${service.name} linked`);
      onLinked();
    } catch (error) {
      setValues({});
      toast.error(error instanceof Error && error.message ? error.message : "Failed to link");
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !busy && onClose()}
      title={`Link ${service.name}`}
      description={service.help}
    >
      <form onSubmit={submit} className="space-y-4">
        {service.fields.map((field, index) => (
          <TextField
            key={field.key}
            id={`${ids}-${field.key}`}
            name={field.key}
            label={field.optional ? `${field.label} (optional)` : field.label}
            type={INPUT_TYPES[field.kind]}
            autoComplete="off"
            autoFocus={index === 0}
            required={!field.optional}
            value={values[field.key] ?? ""}
            onChange={(e) => setValues((v) => ({ ...v, [field.key]: e.target.value }))}
          />
        ))}
        <FormFooter submit="Link" busy={busy} disabled={missing} />
      </form>
    </Dialog>
  );
}
