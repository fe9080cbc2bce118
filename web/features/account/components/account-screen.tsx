"use client";

import type { ReactNode } from "react";
import { useSWRConfig } from "swr";
import { Screen } from "@/components/frame/page-title";
import { SettingsTabs } from "@/components/frame/settings-tabs";
import { ACCOUNTS_KEY, SESSIONS_KEY, useAccountUser, useLinkedAccounts } from "../api/account-api";
import { useVerifiedAction } from "../hooks/use-verified-action";
import { formatDate } from "../lib/dates";
import { DeleteAccountSection } from "./delete-account-section";
import { EmailRow } from "./email-section";
import { LinkedAccountsSection } from "./linked-accounts-section";
import { PasskeyRows } from "./passkeys-section";
import { PasswordRow } from "./password-section";
import { SessionsSection } from "./sessions-section";
import { RowPlaceholder, SettingsCard } from "./settings-card";
import { TwoFactorRows } from "./two-factor-section";

/**
 * Everything about the signed-in account. `importExport` holds the
 * subscription-list rows, which their own feature provides.
 */
export function AccountScreen({ importExport }: { importExport?: ReactNode }) {
  const { user, isPending, refetch } = useAccountUser();
  const signedIn = user !== null;
  const accounts = useLinkedAccounts(signedIn);
  const { runVerified, dialog } = useVerifiedAction();
  const { mutate } = useSWRConfig();
  const hasPassword = accounts.data?.some((a) => a.providerId === "credential") ?? false;

  // A change of sign-in method can replace the session: look at both again.
  const refresh = () => {
    void refetch({ fresh: true });
    void mutate(ACCOUNTS_KEY);
    void mutate(SESSIONS_KEY);
  };

  if (!user) {
    return (
      <Screen title="Account" heading="Settings">
        <SettingsTabs current="account" />
        {isPending && (
          <div className="rounded-xl border border-line bg-raised">
            <RowPlaceholder />
            <RowPlaceholder />
          </div>
        )}
      </Screen>
    );
  }

  return (
    <Screen title="Account" heading="Settings">
      <SettingsTabs current="account" />
      {user.createdAt && (
        <p className="mb-6 text-sm text-muted">
          Your time with Tarvine · Joined{" "}
          <time dateTime={user.createdAt.toISOString()}>{formatDate(user.createdAt)}</time>
        </p>
      )}
      <SettingsCard title="Basics" id="account-basics">
        <EmailRow user={user} onChanged={refresh} runVerified={runVerified} />
        {accounts.data ? (
          <PasswordRow hasPassword={hasPassword} onChanged={refresh} runVerified={runVerified} />
        ) : (
          <RowPlaceholder />
        )}
      </SettingsCard>
      <SettingsCard title="Security" id="account-security">
        <PasskeyRows runVerified={runVerified} />
        <TwoFactorRows enabled={user.twoFactorEnabled} runVerified={runVerified} onChanged={refresh} />
      </SettingsCard>
      <LinkedAccountsSection
        accounts={accounts.data}
        loading={accounts.isLoading}
        failed={accounts.error !== undefined}
        runVerified={runVerified}
      />
      <SessionsSection runVerified={runVerified} />
      {importExport && (
        <SettingsCard title="Import / export" id="account-import-export">
          {importExport}
        </SettingsCard>
      )}
      <DeleteAccountSection runVerified={runVerified} />
      {dialog}
    </Screen>
  );
}
