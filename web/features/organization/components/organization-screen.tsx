"use client";

// The organization screens' frame: the title, the five tabs, and the chosen
// tab's table. The tab shown is remembered for the menu and for /organization.

import { useEffect } from "react";
import { Screen } from "@/components/frame/page-title";
import { NavTabs } from "@/components/ui/nav-tabs";
import { Forward } from "@/components/screens/list-screens";
import { useManagementTabs, type OrganizationTab } from "@/lib/stores/persisted";
import { FolderTableView } from "./folder-table";
import { SubscriptionTableView } from "./subscription-table";
import { TagTableView } from "./tag-table";

const TABS: { tab: OrganizationTab; label: string }[] = [
  { tab: "feeds", label: "Feeds" },
  { tab: "podcasts", label: "Podcasts" },
  { tab: "newsletters", label: "Newsletters" },
  { tab: "folders", label: "Folders" },
  { tab: "tags", label: "Tags" },
];

const NAV = TABS.map(({ tab, label }) => ({ href: `/organization/${tab}`, label }));

export function OrganizationScreen({ tab }: { tab: OrganizationTab }) {
  useEffect(() => {
    useManagementTabs.getState().setOrganization(tab);
  }, [tab]);
  const label = TABS.find((t) => t.tab === tab)?.label ?? "Feeds";
  return (
    <Screen title={label} heading="Organization">
      <NavTabs label="Organization" tabs={NAV} current={`/organization/${tab}`} />
      {tab === "folders" ? (
        <FolderTableView />
      ) : tab === "tags" ? (
        <TagTableView />
      ) : (
        <SubscriptionTableView key={tab} kind={tab} />
      )}
    </Screen>
  );
}

/** /organization: the tab chosen last time, feeds at first. */
export function OrganizationIndex() {
  const tab = useManagementTabs((s) => s.organization);
  const known = TABS.some((t) => t.tab === tab) ? tab : "feeds";
  return <Forward to={`/organization/${known}`} />;
}
