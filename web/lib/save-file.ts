// Saving bytes the page holds as a file, through the browser's own download.

/** Hands `blob` to the browser's download under `filename`. */
export function saveBlob(filename: string, blob: Blob): void {
  const href = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = href;
  link.download = filename;
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
  // The click has handed the file over; the address is freed once the download has read it.
  window.setTimeout(() => URL.revokeObjectURL(href), 10_000);
}

/** Saves a text as a UTF-8 file named `filename`. */
export function saveText(filename: string, text: string): void {
  saveBlob(filename, new Blob([text], { type: "text/plain;charset=utf-8" }));
}
