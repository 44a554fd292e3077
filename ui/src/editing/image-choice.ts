// The picture chosen for an image label: the file checked and read, then set as one undo step.
import { setLabelField } from "../document/changes.ts";
import { findLabel } from "../document/state.ts";
import {
  blobToDataURL,
  openPictureFile,
  pictureType,
  PictureRefusal,
} from "../background/picture-load.ts";
import { knowPictureBytes } from "../document/picture-addresses.ts";
import { undoable } from "./undo.ts";

/**
 * Takes the picture chosen for an image label as a data URL of the file's own bytes; it applies
 * when reading completes and only if the label still exists, as one undo step like any panel edit.
 * The file is checked (kind, size, pixel count) and decoded before anything changes; a refusal says
 * why and the label keeps what it had.
 */
export function loadImageLabel(id: number, input: HTMLInputElement): void {
  const file = input.files?.[0];
  if (!file) return;
  // Choosing the same file again later must count as a new choice.
  input.value = "";
  void (async () => {
    let dataUrl: string;
    try {
      const { header } = await openPictureFile(file, file.name);
      const type = pictureType(header.kind);
      dataUrl = await blobToDataURL(file, type);
      // The surface shows the file's bytes as they are, without reading the long text back.
      knowPictureBytes(dataUrl, new Blob([file], { type }));
    } catch (error) {
      alert(
        error instanceof PictureRefusal ? error.message : "No se pudo leer la imagen: " + file.name,
      );
      return;
    }
    if (!findLabel(id)) return;
    undoable(() => setLabelField(id, "imgSrc", dataUrl));
  })();
}
