// The editing tools' entry: makes their operations reachable by name and connects pointer and keys.
import "./editing.css";
import { setLabelField } from "../document/changes.ts";
import { expose } from "../expose.ts";
import { alignSelection, distributeSelection } from "./align.ts";
import { installClipboard } from "./clipboard.ts";
import { installRulers } from "./rulers.ts";
import { installGrid, toggleGrid } from "./snap.ts";
import { installEditingKeys } from "./keys.ts";
import { renderLabelList } from "./label-list.ts";
import { installPointerEditing, makeDraggable } from "./pointer.ts";
import { renderProps } from "./props.ts";
import { canvasAreaClick, installRectangleSelection, selectLabel } from "./selection.ts";
import { loadImageLabel } from "./image-choice.ts";
import { addImageLabel, addLabel, deleteLabel, duplicateLabel } from "./tools.ts";
import { UNDO_MAX, redo, undo } from "./undo.ts";

expose({
  addLabel,
  addImageLabel,
  deleteLabel,
  duplicateLabel,
  selectLabel,
  canvasAreaClick,
  renderLabelList,
  renderProps,
  setLabelField,
  loadImageLabel,
  undo,
  redo,
  UNDO_MAX,
  makeDraggable,
  alignSelection,
  distributeSelection,
  toggleGrid,
});

installEditingKeys();
installPointerEditing();
installRectangleSelection();
installClipboard();
installGrid();
installRulers();
