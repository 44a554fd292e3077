// What the open design's file, its cloud project or its export file holds, compared with the design
// on screen: the save field says "guardado" and the window closes without a question only when the
// two agree.
import { doc } from "../document/state.ts";
import { designVersion, whenCommitted } from "../document/store.ts";

/** The design as far as saving goes: its version (labels, page, background, repeat) and its name. */
export interface DesignFingerprint {
  version: number;
  name: string;
}

export function designFingerprint(): DesignFingerprint {
  return { version: designVersion(), name: doc.currentProjectName };
}

/** The design as last held by a file, a cloud project or an export file; the empty start design. */
let held: DesignFingerprint | null = null;

/**
 * Records that `fingerprint` (by default the design as it is once the open transaction, if any,
 * has ended) is held by a file or the cloud.
 */
export function markDesignSaved(fingerprint?: DesignFingerprint): void {
  if (fingerprint) held = fingerprint;
  else whenCommitted(() => (held = designFingerprint()));
}

/** Whether the design on screen differs from what was last saved or loaded. */
export function hasUnsavedChanges(): boolean {
  const now = designFingerprint();
  return held === null || now.version !== held.version || now.name !== held.name;
}
