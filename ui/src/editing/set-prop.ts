// Changing one field of one label: the bare change, and the change with redraw and saving.
import { findLabel } from "../document/state.ts";
import { triggerAutoSave, writeBackupCopy } from "../projects/autosave.ts";
import { updateLabelEl } from "../surface/surface.ts";
import { renderProps } from "./props.ts";
import {
  blobToDataURL,
  openPictureFile,
  pictureType,
  PictureRefusal,
} from "../background/picture-load.ts";

/** Sets field `key` of the label with `id` to `val`, and nothing else. */
export function setProp(id: number, key: string, val: unknown): void {
  const lb = findLabel(id);
  if (lb) lb[key] = val;
}

/** Sets one field, redraws that label alone and saves: the path of every panel control. */
export function setPropU(id: number, key: string, val: unknown): void {
  setProp(id, key, val);
  updateLabelEl(id);
  triggerAutoSave();
  writeBackupCopy();
}

/**
 * Takes the picture chosen for an image label as a data URL of the file's own bytes; it applies when
 * reading completes and only if the label still exists. No checkpoint: a picture is a property like
 * any other. The file is checked (kind, size, pixel count) and decoded before anything changes; a
 * refusal says why and the label keeps what it had.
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
      dataUrl = await blobToDataURL(file, pictureType(header.kind));
    } catch (error) {
      alert(
        error instanceof PictureRefusal ? error.message : "No se pudo leer la imagen: " + file.name,
      );
      return;
    }
    if (!findLabel(id)) return;
    setProp(id, "imgSrc", dataUrl);
    updateLabelEl(id);
    renderProps();
  })();
}
