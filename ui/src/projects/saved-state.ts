// What the open design's file, its cloud project or its export file holds, compared with the design
// on screen: the save field says "guardado" and the window closes without a question only when the
// two agree.
import { doc } from "../document/state.ts";

/** The design as far as saving goes: its record without the time stamp. */
export interface DesignFingerprint {
  /** Name, labels and page size as compact JSON. */
  text: string;
  /** The background, compared by reference: the same picture keeps the same text object. */
  background: string | null;
}

export function designFingerprint(): DesignFingerprint {
  return {
    text: JSON.stringify([doc.currentProjectName, doc.labels, doc.canvasW, doc.canvasH]),
    background: doc.bgDataURL,
  };
}

/** The design as last held by a file, a cloud project or an export file; the empty start design. */
let held: DesignFingerprint | null = null;

/** Records that `fingerprint` (by default the design as it is now) is held by a file or the cloud. */
export function markDesignSaved(fingerprint: DesignFingerprint = designFingerprint()): void {
  held = fingerprint;
}

/** Whether the design on screen differs from what was last saved or loaded. */
export function hasUnsavedChanges(): boolean {
  const now = designFingerprint();
  return held === null || now.text !== held.text || now.background !== held.background;
}
