// Small stores kept in localStorage through Zustand's persist middleware,
// whose stored form is {"state": …, "version": 0}.

import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";

interface PushState {
  desktopIntroduced: boolean;
  deviceId: string | null;
  optedIn: boolean;
  setDesktopIntroduced(value: boolean): void;
}

/** Survives sign-out: the desktop notification introduction happens once per installation. */
export const usePushStore = create<PushState>()(
  persist(
    (set) => ({
      desktopIntroduced: false,
      deviceId: null,
      optedIn: false,
      setDesktopIntroduced: (value) => set({ desktopIntroduced: value }),
    }),
    { name: "tarvine:push", version: 0, storage: createJSONStorage(() => localStorage) },
  ),
);

export type OrganizationTab = "feeds" | "folders" | "tags" | "newsletters" | "podcasts";
export type AutomationTab = "searches" | "webhooks" | "integrations" | "api-keys";

interface ManagementTabsState {
  organization: OrganizationTab;
  automation: AutomationTab;
  setOrganization(tab: OrganizationTab): void;
  setAutomation(tab: AutomationTab): void;
}

export const useManagementTabs = create<ManagementTabsState>()(
  persist(
    (set) => ({
      organization: "feeds",
      automation: "searches",
      setOrganization: (organization) => set({ organization }),
      setAutomation: (automation) => set({ automation }),
    }),
    {
      name: "tarvine:management-tabs",
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ automation: state.automation, organization: state.organization }),
    },
  ),
);

export type ReadStateTab = "all" | "unread" | "read";

interface ReadStateTabState {
  tab: ReadStateTab;
  setTab(tab: ReadStateTab): void;
}

/** The last chosen read-state tab of the lists ("Saved", "Inbox", feed links keep it). */
export const useReadStateTab = create<ReadStateTabState>()(
  persist((set) => ({ tab: "all", setTab: (tab) => set({ tab }) }), {
    name: "tarvine:read-status-tab",
    version: 0,
    storage: createJSONStorage(() => localStorage),
  }),
);

/** The address suffix of a read-state tab: "" for all, "/unread", "/read". */
export function readStateSuffix(tab: ReadStateTab): string {
  return tab === "all" ? "" : `/${tab}`;
}
