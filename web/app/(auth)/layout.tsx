"use client";

import { useEffect, type ReactNode } from "react";
import { markAppReady } from "@/lib/splash";
import { Logo } from "@/components/ui/logo";

/** The sign-in, sign-up, reset and landing pages: no session needed. */
export default function AuthLayout({ children }: { children: ReactNode }) {
  useEffect(markAppReady, []);
  return (
    <main className="flex min-h-dvh flex-col items-center justify-center bg-surface px-4 py-10">
      <div className="w-full max-w-sm">
        <div className="mb-6 flex flex-col items-center gap-3">
          <Logo size={56} />
          <span className="font-branding text-2xl font-semibold text-ink">Tarvine</span>
        </div>
        <div className="rounded-2xl border border-line bg-raised p-6 shadow-sm">{children}</div>
      </div>
    </main>
  );
}
