// The splash covers the window inside the shell until some part of the page
// says it is ready; the root layout also sets a deadline so that it can never
// stay up for good.

export const SPLASH_FALLBACK_MS = 8000;

export function markAppReady(): void {
  document.documentElement.classList.add("app-ready");
}
