// The bar that offers back a design left unsaved by the last run: found and removed by its id, both
// by the offer itself and by the start-up load when that restores the same copy.

export const RECOVER_BAR_ID = "recover-bar";

export function offerBar(): HTMLElement | null {
  return document.getElementById(RECOVER_BAR_ID);
}

/** Hides the offer; the backup copy stays as it is. */
export function hideRecoveryOffer(): void {
  offerBar()?.remove();
}
