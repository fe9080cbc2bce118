"use client";

// The organization screens' frame: the title, the five tabs, and the chosen
// tab's table. The tab shown is remembered for the menu and for /organization.

import { useEffect } from "react";
import { clsx } from "clsx";
import { Screen } from "@/components/frame/page-title";
import { AppLink } from "@/components/ui/app-link";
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

function Tabs({ current }: { current: OrganizationTab }) {
  return (
    <nav aria-label="Organization" className="mb-5 overflow-x-auto border-b border-line">
      <ul className="flex gap-1">
        {TABS.map(({ tab, label }) => (
          <li key={tab}>
            <AppLink
              href={`/organization/${tab}`}
              aria-current={tab === current ? "page" : undefined}
              className={clsx(
                "-mb-px inline-block border-b-2 px-3 py-2 text-sm font-medium focus-visible:outline-2 focus-visible:outline-accent",
                tab === current ? "border-accent text-ink" : "border-transparent text-muted hover:text-ink",
              )}
            >
              {label}
            </AppLink>
          </li>
        ))}
      </ul>
    </nav>
  );
}

export function OrganizationScreen({ tab }: { tab: OrganizationTab }) {
  useEffect(() => {
    useManagementTabs.getState().setOrganization(tab);
  }, [tab]);
  const label = TABS.find((t) => t.tab === tab)?.label ?? "Feeds";
  return (
    <Screen title={label} heading="Organization">
      <Tabs current={tab} />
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
