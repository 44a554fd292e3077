// Offers a text to the user as a file download under a suggested name.

/**
 * How long the download's address stays valid: the web view reads the data only after the click
 * has returned, and the host may wait on its save dialog before it takes all of it.
 */
const URL_LIFETIME_MS = 5 * 60_000;

export function offerDownload(fileName: string, content: string, contentType: string): void {
  const url = URL.createObjectURL(new Blob([content], { type: contentType }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), URL_LIFETIME_MS);
}
