// Which decoded background picture stands for a stored data URL kept as it came (a PNG or JPEG
// file's own bytes): redrawing that picture must not replace those bytes by a copy at page size,
// which would lose its resolution.

let ownSource: { image: CanvasImageSource; dataURL: string } | null = null;

/** Records that `image` is the decoded form of `dataURL`. */
export function keepStoredSource(image: CanvasImageSource, dataURL: string): void {
  ownSource = { image, dataURL };
}

/** The data URL `image` was decoded from, when it is the picture recorded by keepStoredSource. */
export function storedSourceOf(image: CanvasImageSource | null): string | null {
  return image !== null && ownSource?.image === image ? ownSource.dataURL : null;
}
