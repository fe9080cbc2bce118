"use client";

// The automation screens' frame: the heading, the tab bar, and the chosen
// tab's content. The tab shown is remembered for the menu and for /automation.

import { useEffect, type ReactNode } from "react";
import { Screen } from "@/components/frame/page-title";
import { NavTabs } from "@/components/ui/nav-tabs";
import { Forward } from "@/components/screens/list-screens";
import { useManagementTabs, type AutomationTab } from "@/lib/stores/persisted";

const TABS: { tab: AutomationTab; label: string }[] = [
  { tab: "searches", label: "Saved Searches" },
  { tab: "webhooks", label: "Webhooks" },
  { tab: "api-keys", label: "API Keys" },
  { tab: "integrations", label: "Integrations" },
];

const NAV = TABS.map(({ tab, label }) => ({ href: `/automation/${tab}`, label }));

export function AutomationFrame({
  tab,
  actions,
  children,
}: {
  tab: AutomationTab;
  actions?: ReactNode;
  children?: ReactNode;
}) {
  useEffect(() => {
    useManagementTabs.getState().setAutomation(tab);
  }, [tab]);
  const label = TABS.find((t) => t.tab === tab)?.label ?? "Automation";
  return (
    <Screen title={label} heading="Automation" actions={actions}>
      <NavTabs label="Automation" tabs={NAV} current={`/automation/${tab}`} />
      {children}
    </Screen>
  );
}

/** /automation: the tab chosen last time, saved searches at first. */
export function AutomationIndex() {
  const tab = useManagementTabs((s) => s.automation);
  const known = TABS.some((t) => t.tab === tab) ? tab : "searches";
  return <Forward to={`/automation/${known}`} />;
}
