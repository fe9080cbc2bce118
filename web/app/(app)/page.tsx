"use client";

import { useEffect } from "react";
import { useRouter } from "next/navigation";
import dynamic from "next/dynamic";
import { Screen } from "@/components/frame/page-title";
import { useLibraryCheck } from "@/lib/api/sidebar";
import { GlanceScreen } from "@/features/glance";

// Only a library without feeds or podcasts shows the welcome, once the check
// has answered: its catalogue and subscribe flow load then, not with the glance.
const WelcomeScreen = dynamic(() => import("@/features/discover").then((discover) => discover.WelcomeScreen), {
  ssr: false,
});
const WelcomeOpmlImport = dynamic(() => import("@/features/opml").then((opml) => opml.WelcomeOpmlImport), {
  ssr: false,
});

/** The start screen. A library of podcasts only starts at the podcasts. */
export default function StartPage() {
  const router = useRouter();
  const { data } = useLibraryCheck(true);
  const podcastsOnly = data?.feed === false && data.podcast === true;
  useEffect(() => {
    if (podcastsOnly) router.replace("/podcasts");
  }, [podcastsOnly, router]);
  if (podcastsOnly) return null;
  const empty = data?.feed === false && data.podcast === false;
  if (empty) {
    return (
      <Screen title="Welcome" heading="Welcome to Tarvine">
        <WelcomeScreen opmlImport={<WelcomeOpmlImport />} />
      </Screen>
    );
  }
  return <GlanceScreen />;
}
