// Outside the desktop program nothing polls the alert stream, so a browser
// export listens to the stream itself for the moment its file is ready, then
// saves it through a temporary link.

import { saveBlob } from "@/lib/save-file";

export interface FinishedExport {
  filename: string;
  downloadUrl: string;
}

/** How long a browser waits for its export before giving up. */
const EXPORT_WAIT_MS = 60_000;

export interface ExportWatch {
  /** Settles once the stream is open, so that the export's event cannot be missed. */
  opened: Promise<void>;
  finished: Promise<FinishedExport>;
  close(): void;
}

function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/** Watches the page origin's alert stream for the next finished (or failed) export. */
export function watchExport(defaultName: () => string, timeoutMs = EXPORT_WAIT_MS): ExportWatch {
  const source = new EventSource("/notifications", { withCredentials: true });
  let timer = 0;
  const close = () => {
    window.clearTimeout(timer);
    source.close();
  };
  const opened = new Promise<void>((resolve, reject) => {
    source.addEventListener("open", () => resolve(), { once: true });
    source.addEventListener("error", () => reject(new Error("The alert stream did not open")), { once: true });
  });
  const finished = new Promise<FinishedExport>((resolve, reject) => {
    timer = window.setTimeout(() => reject(new Error("The export took too long")), timeoutMs);
    source.addEventListener("opml_export_complete", (event) => {
      let payload: Record<string, unknown> = {};
      try {
        payload = JSON.parse((event as MessageEvent<string>).data) as Record<string, unknown>;
      } catch {
        // An unreadable payload leaves no address: reported below.
      }
      const downloadUrl = text(payload.download_url);
      if (downloadUrl) resolve({ filename: text(payload.filename) ?? defaultName(), downloadUrl });
      else reject(new Error("The export has no download address"));
    });
    source.addEventListener("opml_export_failed", (event) => {
      let message = "OPML export failed";
      try {
        message =
          text((JSON.parse((event as MessageEvent<string>).data) as Record<string, unknown>).message) ?? message;
      } catch {
        // Keep the general wording.
      }
      reject(new Error(message));
    });
  });
  finished.then(close, close);
  return { opened, finished, close };
}

/**
 * Saves the exported file under its name. The file is read from the page's own
 * origin by its path, as every service path is in a browser.
 */
export async function saveExport({ filename, downloadUrl }: FinishedExport): Promise<void> {
  const url = new URL(downloadUrl, window.location.href);
  const answer = await fetch(`${url.pathname}${url.search}`, { credentials: "include" });
  if (!answer.ok) throw new Error(`HTTP ${answer.status}`);
  saveBlob(filename, await answer.blob());
}
