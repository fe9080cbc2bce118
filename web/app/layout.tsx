import type { Metadata, Viewport } from "next";
import type { ReactNode } from "react";
import { fontVariables } from "./fonts";
import { Providers } from "./providers";
import { STARTUP_SCRIPT } from "@/lib/startup-script";
import "./globals.css";

export const metadata: Metadata = {
  title: { default: "Tarvine", template: "%s | Tarvine" },
  robots: { index: false, follow: false },
  icons: { icon: "/assets/favicon.png" },
};

export const viewport: Viewport = {
  width: "device-width",
  initialScale: 1,
  maximumScale: 1,
  userScalable: false,
  viewportFit: "cover",
  themeColor: [
    { media: "(prefers-color-scheme: light)", color: "#ffffff" },
    { media: "(prefers-color-scheme: dark)", color: "#000000" },
  ],
};

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    // The start-up script changes the class list before React hydrates.
    <html lang="en" className={fontVariables} suppressHydrationWarning>
      <head>
        <script dangerouslySetInnerHTML={{ __html: STARTUP_SCRIPT }} />
        {/* The splash logos below are preloaded by React as images of the first render. */}
      </head>
      <body>
        <div id="app-splash" aria-hidden="true">
          {/* eslint-disable-next-line @next/next/no-img-element */}
          <img className="splash-light" src="/assets/icons/light.png" width={96} height={96} alt="" />
          {/* eslint-disable-next-line @next/next/no-img-element */}
          <img className="splash-dark" src="/assets/icons/dark.png" width={96} height={96} alt="" />
        </div>
        <Providers>{children}</Providers>
      </body>
    </html>
  );
}
