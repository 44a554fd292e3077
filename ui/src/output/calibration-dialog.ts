// "Calibrar impresora": the correction of one printer, typed or worked out from a printed and
// measured calibration sheet, kept by printer name in the persistent store.
import dialogMarkup from "./calibration-modal.html";
import { doc } from "../document/state.ts";
import { pxToMm } from "../document/units.ts";
import { expose } from "../expose.ts";
import { failureText } from "./export-rules.ts";
import {
  CALIBRATION_KEY,
  NO_CORRECTION,
  OUT_OF_LIMITS_TEXT,
  calibrationMarks,
  correctionFromMeasure,
  correctionOf,
  correctionText,
  readCorrections,
  roundedCorrection,
  withinLimits,
  type PrinterCorrection,
} from "./calibration.ts";

export const MEASURES_MISSING_TEXT =
  "Escribí las cuatro medidas en milímetros: las dos de la cruz y el largo de las dos reglas.";
export const CALIBRATION_PRINT_ERROR = "No se pudo imprimir la hoja de calibración: ";

/** The printer being calibrated, and the correction its last calibration sheet printed with. */
let calibrating: { printer: string; printedWith: PrinterCorrection } | null = null;

function input(id: string): HTMLInputElement {
  return document.getElementById(id) as HTMLInputElement;
}

/** A field's number; not a number when it is empty. */
function numberIn(id: string): number {
  const text = input(id).value.trim();
  return text === "" ? Number.NaN : Number(text);
}

type SavedHook = () => void;
let savedHook: SavedHook | null = null;

/** Registers what shows a printer's correction again once a new one is saved. */
export function onCalibrationSaved(hook: SavedHook): void {
  savedHook = hook;
}

/** The corrections kept by printer name. */
export function storedCorrections(): Record<string, PrinterCorrection> {
  try {
    return readCorrections(localStorage.getItem(CALIBRATION_KEY));
  } catch {
    return {};
  }
}

function store(printer: string, correction: PrinterCorrection): void {
  const table = storedCorrections();
  table[printer] = correction;
  localStorage.setItem(CALIBRATION_KEY, JSON.stringify(table));
}

function say(text: string, problem = false): void {
  const message = document.getElementById("cal-message")!;
  message.textContent = text;
  message.classList.toggle("cal-problem", problem);
}

function showCorrection(c: PrinterCorrection): void {
  input("cal-offset-x").value = String(c.offsetXMm);
  input("cal-offset-y").value = String(c.offsetYMm);
  input("cal-scale-x").value = String(c.scaleXPercent);
  input("cal-scale-y").value = String(c.scaleYPercent);
}

function typedCorrection(): PrinterCorrection {
  return {
    offsetXMm: numberIn("cal-offset-x"),
    offsetYMm: numberIn("cal-offset-y"),
    scaleXPercent: numberIn("cal-scale-x"),
    scaleYPercent: numberIn("cal-scale-y"),
  };
}

/** The marks of the calibration sheet on the design's paper. */
function marksNow() {
  return calibrationMarks(pxToMm(doc.canvasW), pxToMm(doc.canvasH));
}

/** Each measure field starts at what the sheet should measure, and says so. */
function showExpected(): void {
  const m = marksNow();
  const wanted: [string, number][] = [
    ["cal-cross-x", m.crossXMm],
    ["cal-cross-y", m.crossYMm],
    ["cal-ruler-x", m.rulerXLengthMm],
    ["cal-ruler-y", m.rulerYLengthMm],
  ];
  for (const [id, mm] of wanted) {
    input(id).value = String(mm);
    document.getElementById(`${id}-want`)!.textContent = `(debería ser ${mm})`;
  }
}

function setPrinter(printer: string, printedWith: PrinterCorrection): void {
  calibrating = { printer, printedWith };
  document.getElementById("cal-printer")!.textContent = `«${printer}»`;
}

/** Opens the dialog for the printer chosen in the print dialog, with its correction in force. */
export function openCalibrationModal(): void {
  const printer = (document.getElementById("p-printer") as HTMLSelectElement | null)?.value ?? "";
  if (!printer) return;
  const current = correctionOf(storedCorrections(), printer);
  setPrinter(printer, current);
  showCorrection(current);
  showExpected();
  say("");
  document.getElementById("calibration-modal")!.hidden = false;
}

export function closeCalibrationModal(): void {
  document.getElementById("calibration-modal")!.hidden = true;
}

/** The defaults: no offset, 100 %. Kept only once saved. */
export function resetCalibration(): void {
  showCorrection(NO_CORRECTION);
  say(correctionText(NO_CORRECTION) + ": guardá para usarla.");
}

/**
 * Prints the calibration sheet with the printer's correction in force. Measures taken on it are
 * worked out against that correction, so calibrating again on a corrected printer refines it.
 */
export async function printCalibration(): Promise<void> {
  if (!calibrating) return;
  const button = document.getElementById("cal-print-btn") as HTMLButtonElement;
  button.disabled = true;
  say("Elegí la impresora en el diálogo de impresión…");
  try {
    const { printCalibrationSheet } = await import("./print-run.ts");
    const printed = await printCalibrationSheet(
      {
        title: "Hoja de calibración",
        printer: calibrating.printer,
        corrections: storedCorrections(),
      },
      {
        started: () => undefined,
        progress: () => undefined,
        finishing: () => undefined,
        cancelled: () => false,
      },
    );
    if (!printed) {
      say("No se imprimió la hoja.");
      return;
    }
    const other = printed.printer !== "" && printed.printer !== calibrating.printer;
    setPrinter(printed.printer || calibrating.printer, printed.correction);
    showCorrection(printed.correction);
    say(
      (other ? `La hoja salió por «${printed.printer}»: se calibra esa impresora. ` : "") +
        "Medí la hoja impresa y escribí las medidas.",
    );
  } catch (error) {
    say(CALIBRATION_PRINT_ERROR + failureText(error), true);
  } finally {
    button.disabled = false;
  }
}

/** Works the correction out from the measures typed, against the sheet's correction. */
export function computeCalibration(): void {
  if (!calibrating) return;
  const fixed = correctionFromMeasure(calibrating.printedWith, marksNow(), {
    crossXMm: numberIn("cal-cross-x"),
    crossYMm: numberIn("cal-cross-y"),
    rulerXLengthMm: numberIn("cal-ruler-x"),
    rulerYLengthMm: numberIn("cal-ruler-y"),
  });
  if (!fixed) {
    say(MEASURES_MISSING_TEXT, true);
    return;
  }
  if (!withinLimits(fixed)) {
    say(`${correctionText(fixed)}. ${OUT_OF_LIMITS_TEXT}`, true);
    return;
  }
  showCorrection(fixed);
  say(`${correctionText(fixed)}: guardá para usarla.`);
}

/** Keeps the correction typed for the printer; the print dialog shows it at once. */
export function saveCalibration(): void {
  if (!calibrating) return;
  const typed = typedCorrection();
  if (!withinLimits(typed)) {
    say(OUT_OF_LIMITS_TEXT, true);
    return;
  }
  try {
    store(calibrating.printer, roundedCorrection(typed));
  } catch (error) {
    say("No se pudo guardar la corrección: " + failureText(error), true);
    return;
  }
  closeCalibrationModal();
  savedHook?.();
}

function mountDialog(): void {
  if (document.getElementById("calibration-modal")) return;
  document.body.insertAdjacentHTML("beforeend", dialogMarkup);
}

expose({
  openCalibrationModal,
  closeCalibrationModal,
  resetCalibration,
  printCalibration,
  computeCalibration,
  saveCalibration,
});

mountDialog();
