"use client";

import { useState } from "react";
import { toast } from "@/lib/toast";
import { useSWRConfig } from "swr";
import { Button } from "@/components/ui/button";
import { loadAuthClient } from "@/lib/auth/load-client";
import type { Provider } from "@/lib/auth/social";
import { ACCOUNTS_KEY, unwrap, type LinkedAccount } from "../api/account-api";
import type { RunVerified } from "../hooks/use-verified-action";
import { startAccountLink } from "../lib/link-account";
import { RowPlaceholder, SettingRow, SettingsCard } from "./settings-card";

const PROVIDERS: { id: Provider; name: string }[] = [
  { id: "google", name: "Google" },
  { id: "apple", name: "Apple" },
];

export function LinkedAccountsSection({
  accounts,
  loading,
  failed,
  runVerified,
}: {
  accounts: LinkedAccount[] | undefined;
  loading: boolean;
  failed: boolean;
  runVerified: RunVerified;
}) {
  const { mutate } = useSWRConfig();
  const [busy, setBusy] = useState<string | null>(null);

  async function link(provider: Provider) {
    setBusy(provider);
    const error = await startAccountLink(provider);
    if (error) toast.error(error);
    setBusy(null);
  }

  async function unlink(account: LinkedAccount) {
    setBusy(account.providerId);
    try {
      await unwrap((await loadAuthClient()).unlinkAccount({ accountId: account.accountId }));
      toast.success("Account unlinked successfully");
    } catch {
      toast.error("Failed to disconnect account");
    } finally {
      setBusy(null);
      await mutate(ACCOUNTS_KEY);
    }
  }

  return (
    <SettingsCard title="Linked accounts" id="account-linked">
      {loading && <RowPlaceholder />}
      {failed && <p className="px-4 py-3 text-sm text-danger">Failed to load linked accounts</p>}
      {accounts &&
        PROVIDERS.map(({ id, name }) => {
          const linked = accounts.find((a) => a.providerId === id);
          return (
            <SettingRow key={id} label={name} hint={linked ? "Connected" : "Not connected"}>
              {linked ? (
                <Button
                  variant="secondary"
                  disabled={busy !== null}
                  aria-label={`Unlink Account: ${name}`}
                  onClick={() => runVerified(() => unlink(linked))}
                >
                  Unlink Account
                </Button>
              ) : (
                <Button
                  variant="secondary"
                  disabled={busy !== null}
                  aria-label={`Link Account: ${name}`}
                  onClick={() => runVerified(() => link(id))}
                >
                  Link Account
                </Button>
              )}
            </SettingRow>
          );
        })}
    </SettingsCard>
  );
}
