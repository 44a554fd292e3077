// The empty-page hint sits over the part of the page that shows, not over the middle of the work
// area: on a wide window the page keeps to the left and the hint would hang off its edge.

const HINT_ID = "empty-state";
const AREA_ID = "canvas-area";
const PAGE_ID = "canvas-wrapper";

function byId(id: string): HTMLElement | null {
  return document.getElementById(id);
}

/** Centres the hint on what shows of the page; over the whole work area when none does. */
export function placeEmptyState(): void {
  const hint = byId(HINT_ID);
  const area = byId(AREA_ID);
  const page = byId(PAGE_ID);
  if (!hint || hint.hidden || !area || !page) return;
  const a = area.getBoundingClientRect();
  const p = page.getBoundingClientRect();
  // The work area's inside, in the page's coordinates, without its scroll bars.
  const inside = {
    left: a.left + area.clientLeft,
    top: a.top + area.clientTop,
    right: a.left + area.clientLeft + area.clientWidth,
    bottom: a.top + area.clientTop + area.clientHeight,
  };
  const left = Math.max(inside.left, p.left);
  const top = Math.max(inside.top, p.top);
  const right = Math.min(inside.right, p.right);
  const bottom = Math.min(inside.bottom, p.bottom);
  const box = right > left && bottom > top ? { left, top, right, bottom } : inside;
  // The hint is placed inside the scrolled work area: its offsets count from the scrolled origin.
  hint.style.inset = "auto";
  hint.style.left = `${box.left - inside.left + area.scrollLeft}px`;
  hint.style.top = `${box.top - inside.top + area.scrollTop}px`;
  hint.style.width = `${box.right - box.left}px`;
  hint.style.height = `${box.bottom - box.top}px`;
}

/** Keeps the hint on the page as the window, the zoom, the page size and the scroll change. */
export function installEmptyStatePlacement(): void {
  const area = byId(AREA_ID);
  const page = byId(PAGE_ID);
  window.addEventListener("resize", placeEmptyState);
  area?.addEventListener("scroll", placeEmptyState, { passive: true });
  if (page) {
    // The zoom scales the page with a transform, which no resize reports; it eases in.
    new MutationObserver(placeEmptyState).observe(page, { attributeFilter: ["style"] });
    page.addEventListener("transitionend", placeEmptyState);
    new ResizeObserver(placeEmptyState).observe(page);
  }
  placeEmptyState();
}
