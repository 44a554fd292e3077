// The pieces of the main screen the editing tools write to, under the names the tools use.
import { setEmptyStateVisible, setUndoButtons } from "../shell/screen.ts";
import { setStatusInfo, setStatusPos, setStatusSel } from "../shell/status.ts";

export { setEmptyStateVisible, setUndoButtons };

/** The last message of an operation. */
export const setInfo = setStatusInfo;

/** The selected label's name, or "Sin selección". */
export const setSelectionText = setStatusSel;

/** The position or size readout while dragging or resizing. */
export const setPosText = setStatusPos;
