"use client";

import { Screen } from "@/components/frame/page-title";
import { SUPPORT_EMAIL } from "@/lib/config";

export default function ContactPage() {
  return (
    <Screen title="Contact">
      <div className="max-w-xl space-y-4">
        <p className="text-ink">
          Have questions, feedback, or need help with Tarvine? We&apos;d love to hear from you.
        </p>
        <a
          href={`mailto:${SUPPORT_EMAIL}`}
          className="inline-flex rounded-lg bg-accent px-4 py-2 text-sm font-medium text-accent-ink hover:opacity-90"
        >
          Get in touch
        </a>
      </div>
    </Screen>
  );
}
