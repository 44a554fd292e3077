// The pictures of image labels as the design surface shows them: each decoded once to learn its
// size (the layout fits a picture to its box from it), then shown from its address.
import { pictureAddress } from "../document/picture-addresses.ts";
import type { PictureRef } from "../output/sheet-layout.ts";

interface SurfacePicture extends PictureRef {
  /** Where the drawing shows the picture from. */
  href: string;
}

/** Pictures by source: decoded, still decoding (null), or failed to decode (false). */
const pictures = new Map<string, SurfacePicture | null | false>();
const byId = new Map<string, SurfacePicture>();
/** Pictures remembered at most; a design rarely shows more than a few. */
const PICTURES_KEPT = 64;
let nextId = 1;

type ReadyHook = (src: string) => void;
let readyHook: ReadyHook | null = null;

/** Registers what redraws the labels of a picture once it has been decoded. */
export function onSurfacePictureReady(hook: ReadyHook): void {
  readyHook = hook;
}

function forgetOldest(): void {
  while (pictures.size >= PICTURES_KEPT) {
    const [src, known] = pictures.entries().next().value as [string, SurfacePicture | null | false];
    pictures.delete(src);
    if (known) byId.delete(known.id);
  }
}

function decode(src: string): void {
  forgetOldest();
  // A picture kept in the design is shown from its bytes' own address: WebKit refuses data URLs
  // past 64 MiB.
  const href = src.startsWith("data:") ? pictureAddress(src) : src;
  if (!href) {
    pictures.set(src, false);
    return;
  }
  pictures.set(src, null);
  const img = new Image();
  img.src = href;
  img.decode().then(
    () => {
      if (pictures.get(src) !== null) return; // forgotten meanwhile
      const picture = {
        id: `s${nextId++}`,
        href,
        width: img.naturalWidth,
        height: img.naturalHeight,
      };
      pictures.set(src, picture);
      byId.set(picture.id, picture);
      readyHook?.(src);
    },
    () => {
      // A picture that cannot be decoded is left out, as every output leaves it out.
      if (pictures.get(src) === null) pictures.set(src, false);
    },
  );
}

/**
 * The picture of `src` for a layout, or null until it has been decoded (its labels are drawn again
 * then) or when it cannot be.
 */
export function surfacePicture(src: string): PictureRef | null {
  const known = pictures.get(src);
  if (known === undefined) decode(src);
  return known || null;
}

/** Where a layout's picture is shown from, by the id `surfacePicture` gave it. */
export function pictureHref(id: string): SurfacePicture | null {
  return byId.get(id) ?? null;
}
