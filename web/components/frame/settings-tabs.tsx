"use client";

// The settings screens' tab bar: each tab is an address of its own
// (/settings/account, /settings/preferences), so the tabs are links marked
// with the current page.

import { NavTabs } from "@/components/ui/nav-tabs";

export type SettingsTab = "account" | "preferences";

const SETTINGS_TABS = [
  { href: "/settings/account", label: "Account" },
  { href: "/settings/preferences", label: "Preferences" },
] as const;

export function SettingsTabs({ current }: { current: SettingsTab }) {
  return <NavTabs label="Settings" tabs={SETTINGS_TABS} current={`/settings/${current}`} />;
}
