"use client";

import { useEffect } from "react";
import { useManagementTabs } from "@/lib/stores/persisted";
import { SavedSearchesScreen } from "@/features/search";

export default function Page() {
  // "Automation" in the navigation comes back to this tab.
  useEffect(() => useManagementTabs.getState().setAutomation("searches"), []);
  return <SavedSearchesScreen />;
}
