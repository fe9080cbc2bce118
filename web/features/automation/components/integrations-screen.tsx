"use client";
/* eslint-disable @next/next/no-img-element -- bundled logos; a static export has no image optimiser */

// The integrations tab: one row per read-later service, linked or not, with
// linking (after the identity check), relinking and unlinking.

import { useState } from "react";
import { mutate } from "swr";
import { toast } from "@/lib/toast";
import { Button } from "@/components/ui/button";
import { unlinkIntegration } from "../api/automation";
import { INTEGRATIONS_KEY, useIntegrations } from "../api/integrations";
import { READ_LATER_SERVICES, serviceDescription, type ReadLaterService } from "../lib/services";
import { useIdentityGuard } from "../hooks/use-identity-guard";
import { AutomationFrame } from "./automation-frame";
import { LinkDialog } from "./link-dialog";
import { ListPlaceholder, LoadFailure } from "./states";

export function IntegrationsScreen() {
  const { data, error, mutate: reload } = useIntegrations();
  const [linking, setLinking] = useState<ReadLaterService | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const identity = useIdentityGuard();
  const linked = new Map((data?.data ?? []).map((link) => [link.service, link]));

  const unlink = async (service: ReadLaterService) => {
    setBusy(service.id);
    try {
      await unlinkIntegration(service.id);
      toast.success(`${service.name} unlinked`);
    } catch (err) {
      toast.error(err instanceof Error && err.message ? err.message : "Failed to unlink");
    } finally {
      setBusy(null);
      void mutate(INTEGRATIONS_KEY);
    }
  };

  return (
    <AutomationFrame tab="integrations">
      <p className="mb-4 text-sm text-muted">Send articles from the reader to the read-later service you use.</p>
      {error && !data ? (
        <LoadFailure message="Failed to load integrations" onRetry={() => void reload()} />
      ) : !data ? (
        <ListPlaceholder rows={READ_LATER_SERVICES.length} />
      ) : (
        <ul aria-label="Integrations" className="divide-y divide-line rounded-2xl border border-line">
          {READ_LATER_SERVICES.map((service) => {
            const link = linked.get(service.id);
            const waiting = Boolean(link?.needs_reconnect);
            return (
              <li key={service.id} className="flex flex-col gap-3 px-4 py-3 sm:flex-row sm:items-center">
                <img
                  src={`/assets/integrations/${service.id}.webp`}
                  alt=""
                  width={40}
                  height={40}
                  className="size-10 rounded-lg"
                />
                <div className="min-w-0 flex-1">
                  <h2 className="font-medium">{service.name}</h2>
                  <p className="text-sm text-muted">{serviceDescription(service)}</p>
                  {waiting && (
                    <p className="text-sm text-danger">
                      {service.name} refused the saved credentials. Relink it to keep sending.
                    </p>
                  )}
                </div>
                <div className="flex items-center gap-2">
                  {link && !waiting ? (
                    <span className="rounded-full bg-accent/15 px-2 py-0.5 text-xs font-medium text-accent">
                      Linked
                    </span>
                  ) : (
                    <Button
                      onClick={() => identity.guard(() => setLinking(service))}
                      aria-label={`${waiting ? "Relink" : "Link"} ${service.name}`}
                    >
                      {waiting ? "Relink" : "Link"}
                    </Button>
                  )}
                  {link && (
                    <Button
                      variant="secondary"
                      disabled={busy === service.id}
                      onClick={() => void unlink(service)}
                      aria-label={`Unlink ${service.name}`}
                    >
                      Unlink
                    </Button>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      )}
      <LinkDialog
        service={linking}
        onClose={() => setLinking(null)}
        onLinked={() => {
          setLinking(null);
          void mutate(INTEGRATIONS_KEY);
        }}
      />
      {identity.dialog}
    </AutomationFrame>
  );
}
