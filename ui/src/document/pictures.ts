// Which picture addresses the design may show: only pictures embedded in it.

/**
 * The picture itself when `url` is an image data URL, else "". Any other address in a stored record
 * would make the page, the print window or the export reach outside the program.
 */
export function embeddedPicture(url: unknown): string {
  const text = typeof url === "string" ? url : "";
  return /^data:image\//i.test(text) ? text : "";
}

/**
 * Loads an embedded picture; null when it cannot be read. An address outside the record is never
 * fetched: it counts as a picture that cannot be read.
 */
export function loadEmbeddedPicture(source: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    if (!embeddedPicture(source)) {
      resolve(null);
      return;
    }
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = source;
  });
}
