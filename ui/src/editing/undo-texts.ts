// The status texts of undo and redo, with the steps left.

/** "1 paso" / "N pasos": the count of steps left, as the status texts word it. */
function stepsLeft(n: number): string {
  return n + (n === 1 ? " paso" : " pasos");
}

/** Status text after an undo, with the steps left: "Deshecho (1 paso más)". */
export function undoneStatus(left: number): string {
  return "Deshecho (" + stepsLeft(left) + " más)";
}

/** Status text after a redo, with the undone steps left: "Rehecho (0 pasos más)". */
export function redoneStatus(left: number): string {
  return "Rehecho (" + stepsLeft(left) + " más)";
}
