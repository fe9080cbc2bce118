"use client";

import { useState } from "react";
import { toast } from "@/lib/toast";
import { Button } from "@/components/ui/button";
import { DialogClose } from "@/components/ui/dialog";
import { saveText } from "@/lib/save-file";
import { authCall } from "../api/account-api";
import { useBusyTask } from "../hooks/use-busy-task";
import type { RunVerified } from "../hooks/use-verified-action";
import { AccountDialog } from "./account-dialog";
import { SettingRow } from "./settings-card";

export const BACKUP_CODES_FILE = "tarvine-backup-codes.txt";

/** The codes, one a line, with the download that keeps them. */
export function BackupCodeList({ codes }: { codes: string[] }) {
  return (
    <div className="space-y-3">
      <p className="text-sm text-ink">Save these codes somewhere safe. Each code can only be used once.</p>
      <ul
        aria-label="Backup codes"
        className="grid grid-cols-2 gap-2 rounded-lg border border-line bg-surface p-3 font-mono text-sm text-ink"
      >
        {codes.map((code) => (
          <li key={code}>{code}</li>
        ))}
      </ul>
      <Button
        variant="secondary"
        onClick={() => {
          saveText(BACKUP_CODES_FILE, `${codes.join("\n")}\n`);
          toast.success("Backup codes downloaded");
        }}
      >
        Download
      </Button>
    </div>
  );
}

export function BackupCodesRow({ runVerified }: { runVerified: RunVerified }) {
  const [codes, setCodes] = useState<string[] | null>(null);
  const { busy, run } = useBusyTask();

  const generate = (password: string | undefined) =>
    run(async () => {
      const answer = await authCall<{ backupCodes: string[] }>(
        "/two-factor/generate-backup-codes",
        password ? { password } : {},
      );
      setCodes(answer.backupCodes);
    }, "Failed to generate backup codes");

  return (
    <SettingRow label="Backup Codes" hint="Account recovery codes">
      <Button
        variant="secondary"
        disabled={busy}
        onClick={() => runVerified(({ password }) => generate(password), { requirePassword: true })}
      >
        Generate Backup Codes
      </Button>
      {codes && <BackupCodesDialog codes={codes} onClose={() => setCodes(null)} />}
    </SettingRow>
  );
}

function BackupCodesDialog({ codes, onClose }: { codes: string[]; onClose(): void }) {
  return (
    <AccountDialog
      title="Backup Codes"
      onClose={onClose}
      footer={
        <DialogClose asChild>
          <Button>Done</Button>
        </DialogClose>
      }
    >
      <BackupCodeList codes={codes} />
    </AccountDialog>
  );
}
