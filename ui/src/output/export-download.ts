// Hands a file the designer made over to the web view as a download under a suggested name.

/**
 * How long the file's address stays valid after the hand-over: the host reads it once the user has
 * picked a place to save, which can take a while.
 */
const RELEASE_AFTER_MS = 120_000;

/** Offers `blob` as a download named `fileName` (the host asks where to save it). */
export function handOverDownload(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.hidden = true;
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS);
  }
}
