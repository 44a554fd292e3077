// Changing one field of one label: the bare change, and the change with redraw and saving.
import { findLabel } from "../document/state.ts";
import { triggerAutoSave, writeBackupCopy } from "../projects/autosave.ts";
import { updateLabelEl } from "../surface/surface.ts";
import { renderProps } from "./props.ts";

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
 * Reads the picture chosen for an image label as a data URL; it applies when reading completes and
 * only if the label still exists. No checkpoint: a picture is a property like any other. A file that
 * does not decode as a picture is refused with a message and the label keeps what it had.
 */
export function loadImageLabel(id: number, input: HTMLInputElement): void {
  const file = input.files?.[0];
  if (!file) return;
  const refuse = () => alert("No se pudo leer la imagen: " + file.name);
  const reader = new FileReader();
  reader.onload = () => {
    const dataUrl = reader.result;
    if (typeof dataUrl !== "string") return refuse();
    const probe = new Image();
    probe.onload = () => {
      if (!findLabel(id)) return;
      setProp(id, "imgSrc", dataUrl);
      updateLabelEl(id);
      renderProps();
    };
    probe.onerror = refuse;
    probe.src = dataUrl;
  };
  reader.onerror = refuse;
  reader.readAsDataURL(file);
  // Choosing the same file again later must count as a new choice.
  input.value = "";
}
