// Where label elements live on the page: in layers of consecutive labels, each a box the size of the
// page that keeps its layout to itself. A change of one label then lays out that label's layer only,
// never every label of the page: on a design of 10,000 labels one label drawn again took 20 to 50 ms
// of layout, and takes about 1 ms in layers. Layers follow the drawing order, so later labels still
// cover earlier ones.

export const LAYER_CLASS = "label-layer";
/** Labels per layer: the cost of a change grows with it, the number of layers shrinks with it. */
const LABELS_PER_LAYER = 200;

function newLayer(): HTMLElement {
  const layer = document.createElement("div");
  layer.className = LAYER_CLASS;
  return layer;
}

function layers(holder: HTMLElement): HTMLElement[] {
  return [...holder.querySelectorAll<HTMLElement>(`:scope > .${LAYER_CLASS}`)];
}

/** Removes every layer, and the label elements in them. */
export function removeLayers(holder: HTMLElement): void {
  for (const layer of layers(holder)) layer.remove();
}

/**
 * Puts `elements` on top of the drawing order: into the topmost layer while it has room, then into
 * new layers, each new layer filled before it joins the page.
 */
export function appendToLayers(holder: HTMLElement, elements: readonly HTMLElement[]): void {
  const all = layers(holder);
  let layer = all[all.length - 1];
  let next = 0;
  while (layer && next < elements.length && layer.childElementCount < LABELS_PER_LAYER) {
    layer.appendChild(elements[next++]);
  }
  while (next < elements.length) {
    layer = newLayer();
    const end = Math.min(elements.length, next + LABELS_PER_LAYER);
    for (; next < end; next++) layer.appendChild(elements[next]);
    holder.appendChild(layer);
  }
}

/** Puts `el` just under `above`, a label element already on the page, in drawing order. */
export function insertUnder(el: HTMLElement, above: HTMLElement): void {
  above.before(el);
}

/** Removes a label element; a layer left empty goes with it. */
export function removeFromLayers(el: HTMLElement): void {
  const layer = el.parentElement;
  el.remove();
  if (layer?.classList.contains(LAYER_CLASS) && layer.childElementCount === 0) layer.remove();
}
