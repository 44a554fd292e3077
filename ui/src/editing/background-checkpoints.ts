// Backgrounds in undo checkpoints. A checkpoint's text names the background the design had by a
// small key instead of holding the picture, so the picture is kept once however many checkpoints
// share it and comparing checkpoints stays cheap.
import { paintPage, setCanvasSize, showPageSizeFields } from "../document/page.ts";
import { dataURLToBlob, decodePictureBlob } from "../background/picture-load.ts";
import { keepStoredSource } from "../background/stored-source.ts";
import { doc, forgetPdf } from "../document/state.ts";
import { setPdfNavVisible } from "../shell/screen.ts";

interface HeldBackground {
  bgImage: CanvasImageSource | null;
  bgNaturalW: number;
  bgNaturalH: number;
  bgDataURL: string | null;
}

const held = new Map<number, HeldBackground>();
let lastKey = 0;

/**
 * Backgrounds are the same when their data URLs are: the same template loaded twice gives two picture
 * objects but one data URL, and is one background; so is a picture still being decoded.
 */
function sameBackground(a: HeldBackground): boolean {
  if (a.bgDataURL !== null || doc.bgDataURL !== null) return a.bgDataURL === doc.bgDataURL;
  return a.bgImage === doc.bgImage;
}

/** The key of the design's background as it is now; the same background keeps its key. */
export function backgroundKey(): number {
  const last = held.get(lastKey);
  if (last && sameBackground(last)) {
    // A picture decoded since the key was made is kept, so restoring needs no decoding.
    if (last.bgImage === null && doc.bgImage !== null) {
      last.bgImage = doc.bgImage;
      last.bgNaturalW = doc.bgNaturalW;
      last.bgNaturalH = doc.bgNaturalH;
    }
    return lastKey;
  }
  lastKey += 1;
  held.set(lastKey, {
    bgImage: doc.bgImage,
    bgNaturalW: doc.bgNaturalW,
    bgNaturalH: doc.bgNaturalH,
    bgDataURL: doc.bgDataURL,
  });
  return lastKey;
}

/** Lets go of the backgrounds no checkpoint names any more. */
export function dropUnusedBackgrounds(keysInUse: Iterable<number>): void {
  const keep = new Set(keysInUse);
  keep.add(lastKey);
  for (const key of held.keys()) if (!keep.has(key)) held.delete(key);
}

/**
 * Puts back the background named by `key`, with the page size the checkpoint had, when it differs
 * from the design's. A PDF page comes back as a plain picture: its file may have been released
 * since. Returns whether anything changed.
 */
export function restoreBackground(key: number, canvasW: number, canvasH: number): boolean {
  const bg = held.get(key);
  if (!bg || sameBackground(bg)) return false;
  doc.bgImage = bg.bgImage;
  doc.bgNaturalW = bg.bgNaturalW;
  doc.bgNaturalH = bg.bgNaturalH;
  doc.bgDataURL = bg.bgDataURL;
  forgetPdf();
  setPdfNavVisible(false);
  if (canvasW > 0 && canvasH > 0) {
    doc.canvasW = canvasW;
    doc.canvasH = canvasH;
  }
  setCanvasSize(doc.canvasW, doc.canvasH);
  showPageSizeFields(doc.canvasW, doc.canvasH);
  paintPage();
  lastKey = key;
  if (bg.bgImage === null && bg.bgDataURL !== null) decodeRestored(bg, bg.bgDataURL);
  return true;
}

/**
 * A background restored before its picture was ever decoded: decoded now (from its bytes, as a
 * stored background is: WebKit refuses data URLs past 64 MiB), drawn if still current.
 */
function decodeRestored(bg: HeldBackground, source: string): void {
  const bytes = (() => {
    try {
      return dataURLToBlob(source);
    } catch {
      return null; // damaged base64
    }
  })();
  if (!bytes) return;
  decodePictureBlob(bytes, "fondo").then(
    (img) => {
      bg.bgImage = img;
      bg.bgNaturalW = img.naturalWidth;
      bg.bgNaturalH = img.naturalHeight;
      if (doc.bgDataURL !== source || doc.bgImage !== null) return;
      doc.bgImage = img;
      doc.bgNaturalW = img.naturalWidth;
      doc.bgNaturalH = img.naturalHeight;
      // Redrawn later, the page keeps these bytes instead of a copy at page size.
      keepStoredSource(img, source);
      paintPage();
    },
    // As before: a picture that cannot be decoded leaves the page white; its text is kept.
    (error) => console.warn("Fondo restaurado:", error),
  );
}
