"use client";

import { useEffect } from "react";
import { markAppReady } from "@/lib/splash";

export default function NotFound() {
  useEffect(markAppReady, []);
  return (
    <main className="flex min-h-dvh flex-col items-center justify-center gap-3 px-6 text-center">
      <h1 className="font-branding text-3xl font-semibold text-ink">Nothing to See Here</h1>
      <p className="text-muted">Well, this is awkward. The page you wanted isn&apos;t here.</p>
      {/* A full document load: the way home starts afresh, and the router's
          link code stays out of the chunk every route loads for this page. */}
      {/* eslint-disable-next-line @next/next/no-html-link-for-pages */}
      <a href="/" className="mt-2 rounded-lg bg-accent px-4 py-2 text-sm font-medium text-accent-ink hover:opacity-90">
        Go Home
      </a>
    </main>
  );
}
