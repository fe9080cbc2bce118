"use client";

import "./globals.css";

/** The last resort: an error that escaped every route, including the root layout. */
export default function GlobalError() {
  return (
    <html lang="en">
      <body>
        <main
          style={{
            display: "flex",
            minHeight: "100dvh",
            flexDirection: "column",
            alignItems: "center",
            justifyContent: "center",
            gap: 12,
            fontFamily: "system-ui, sans-serif",
          }}
        >
          <h1 style={{ fontSize: 24, fontWeight: 600 }}>Error</h1>
          <p>An unexpected error occurred.</p>
          <button
            type="button"
            onClick={() => window.location.reload()}
            style={{ padding: "8px 16px", borderRadius: 8, border: "1px solid #ccc", cursor: "pointer" }}
          >
            Retry
          </button>
        </main>
      </body>
    </html>
  );
}
