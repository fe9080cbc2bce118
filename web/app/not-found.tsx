"use client";

import { useEffect } from "react";
import { AppLink as Link } from "@/components/ui/app-link";
import { markAppReady } from "@/lib/splash";

export default function NotFound() {
  useEffect(markAppReady, []);
  return (
    <main className="flex min-h-dvh flex-col items-center justify-center gap-3 px-6 text-center">
      <h1 className="font-branding text-3xl font-semibold text-ink">Nothing to See Here</h1>
      <p className="text-muted">Well, this is awkward. The page you wanted isn&apos;t here.</p>
      <Link
        href="/"
        className="mt-2 rounded-lg bg-accent px-4 py-2 text-sm font-medium text-accent-ink hover:opacity-90"
      >
        Go Home
      </Link>
    </main>
  );
}
