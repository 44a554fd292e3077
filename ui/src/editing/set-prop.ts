// Changing one field of one label: the bare change, and the change the panel's controls make.
import { setLabelField } from "../document/changes.ts";
import { findLabel } from "../document/state.ts";

/** Sets field `key` of the label with `id` to `val`, and nothing else: no view hears of it. */
export function setProp(id: number, key: string, val: unknown): void {
  const lb = findLabel(id);
  if (lb) lb[key] = val;
}

/**
 * Sets one field and announces it: that label alone is redrawn and the design is saved. The path of
 * every panel control.
 */
export function setPropU(id: number, key: string, val: unknown): void {
  setLabelField(id, key, val);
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
      setLabelField(id, "imgSrc", dataUrl);
    };
    probe.onerror = refuse;
    probe.src = dataUrl;
  };
  reader.onerror = refuse;
  reader.readAsDataURL(file);
  // Choosing the same file again later must count as a new choice.
  input.value = "";
}
