"use client";

// The frames of the detail screens whose content (reader, player, management
// tables) the screens' own features build; until then each shows its title
// and heading only. The article lists live in features/articles.

import { useEffect } from "react";
import { useRouter } from "next/navigation";
import { Screen } from "@/components/frame/page-title";
import { useManagementTabs, type AutomationTab, type OrganizationTab } from "@/lib/stores/persisted";

export function StaticScreen({ title }: { title: string }) {
  return <Screen title={title} />;
}

/** A route that only forwards to another address. */
export function Forward({ to }: { to: string }) {
  const router = useRouter();
  useEffect(() => {
    router.replace(to);
  }, [router, to]);
  return null;
}

/** A tab of the organization or automation screens; the tab is remembered for the navigation. */
export function ManagementTabScreen({
  area,
  tab,
  title,
}: {
  area: "organization" | "automation";
  tab: string;
  title: string;
}) {
  useEffect(() => {
    const tabs = useManagementTabs.getState();
    if (area === "organization") tabs.setOrganization(tab as OrganizationTab);
    else tabs.setAutomation(tab as AutomationTab);
  }, [area, tab]);
  return <Screen title={title} />;
}
