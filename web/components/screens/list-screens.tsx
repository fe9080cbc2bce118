"use client";

// The frames of the detail screens whose content (reader, player, management
// tables) the screens' own features build; until then each shows its title
// and heading only. The article lists live in features/articles.

import { useEffect } from "react";
import { useRouter } from "next/navigation";
import { Screen } from "@/components/frame/page-title";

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
