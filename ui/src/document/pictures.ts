// Which picture addresses the design may show: only pictures embedded in it.

/**
 * The picture itself when `url` is an image data URL, else "". Any other address in a stored record
 * would make the page, the print window or the export reach outside the program.
 */
export function embeddedPicture(url: unknown): string {
  const text = typeof url === "string" ? url : "";
  return /^data:image\//i.test(text) ? text : "";
}
