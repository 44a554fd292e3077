// The print run's dialog: the range, copies, background and printer; the run itself loads with the
// export program and hands its pages to the host, which prints them through the system's dialog.
import "../styles/dialog.css";
import "./print.css";
import dialogMarkup from "./print-modal.html";
import { doc } from "../document/state.ts";
import { printLastSheet, runRangeText } from "../repeat/sheet-repeat.ts";
import { expose } from "../expose.ts";
import { invokeHost } from "../bridge/host.ts";
import { setStatusInfo } from "../shell/status.ts";
import { prepareQrPool } from "./qr-pool.ts";
import {
  CANCELLED_TEXT,
  FINISHING_TEXT,
  NO_LABELS_ALERT,
  PRINT_ERROR_PREFIX,
  printProgress,
  printRangeProblem,
  printedText,
  readPrintRun,
  startText,
} from "./print-rules.ts";
import { failureText } from "./export-rules.ts";
import { correctionOf, correctionText } from "./calibration.ts";
import { onCalibrationSaved, storedCorrections } from "./calibration-dialog.ts";

/** The shortest time between two changes of the progress bar during a run. */
const PROGRESS_REPAINT_MS = 1000;

/** The run under way, if any: "Cancelar" stops it. */
let running: { cancelled: boolean; job: string | null } | null = null;

function field(id: string): HTMLInputElement | HTMLSelectElement {
  return document.getElementById(id) as HTMLInputElement | HTMLSelectElement;
}

function el(id: string): HTMLElement {
  return document.getElementById(id) as HTMLElement;
}

/** The print program (the export's, with the sheet layouts), loaded once on first use. */
export function loadPrintProgram() {
  return import("./print-run.ts");
}

function setPrintProgress(fraction: number, text: string): void {
  el("p-progress-bar").style.width = `${Math.max(0, Math.min(1, fraction)) * 100}%`;
  el("p-progress-text").textContent = text;
}

/** Opens the dialog with "Hasta hoja" preset from the first series label; needs at least one label. */
export function openPrintModal(): void {
  if (doc.labels.length === 0) {
    alert(NO_LABELS_ALERT);
    return;
  }
  if (running) {
    // A run under way is shown as it goes rather than reset.
    el("print-modal").hidden = false;
    return;
  }
  const lastSheet = printLastSheet(doc.labels, doc.repeat);
  if (lastSheet !== null) field("p-to").value = String(lastSheet);
  if (doc.repeat) field("p-from").value = "1";
  showPrintTickets();
  el("p-progress").hidden = true;
  setPrintProgress(0, "");
  (el("p-run-btn") as HTMLButtonElement).disabled = false;
  el("p-close-btn").textContent = "Cancelar";
  el("print-modal").hidden = false;
  void listPrinters();
  if (doc.labels.some((lb) => lb.type === "qr")) void prepareQrPool();
  // The run's program is loaded, and its first sheets laid out once, while the user chooses.
  loadPrintProgram()
    .then((program) => program.warmUpPrint())
    .catch(() => undefined);
}

/** Under the range, with a repeat: how many sheets and tickets the run prints. */
export function showPrintTickets(): void {
  const note = field("p-tickets");
  note.hidden = !doc.repeat;
  if (!doc.repeat) return;
  note.textContent = runRangeText(
    doc.repeat,
    Number(field("p-from").value),
    Number(field("p-to").value),
  );
}

/** The printer the dialog proposes ("" for the system's choice). */
export function chosenPrinter(): string {
  return field("p-printer").value;
}

/** Under the printer: the correction in force for it. */
export function showPrinterCorrection(): void {
  const printer = chosenPrinter();
  el("p-correction").textContent = printer
    ? correctionText(correctionOf(storedCorrections(), printer))
    : "";
  (el("p-calibrate") as HTMLButtonElement).disabled = printer === "";
}

/** Fills the printer list from the system, keeping the one chosen before when it is still there. */
async function listPrinters(): Promise<void> {
  const select = field("p-printer") as HTMLSelectElement;
  const before = select.value;
  let names: string[] = [];
  let proposed = "";
  try {
    const answer = (await invokeHost("print_printers", {})) as {
      printers?: unknown;
      proposed?: unknown;
    } | null;
    names = Array.isArray(answer?.printers) ? answer.printers.map(String) : [];
    proposed = typeof answer?.proposed === "string" ? answer.proposed : "";
  } catch (error) {
    // Without a list the system's dialog still offers every printer.
    console.warn("Impresoras:", error);
  }
  const options = names.map((name) => {
    const option = document.createElement("option");
    option.value = name;
    option.textContent = name;
    return option;
  });
  if (options.length === 0) {
    const system = document.createElement("option");
    system.value = "";
    system.textContent = "Impresora del sistema";
    options.push(system);
  }
  select.replaceChildren(...options);
  select.value = names.includes(before)
    ? before
    : names.includes(proposed)
      ? proposed
      : select.value;
  showPrinterCorrection();
}

/** "Cancelar": stops the run under way (nothing more is printed) and hides the dialog. */
export function closePrintModal(): void {
  if (running) {
    running.cancelled = true;
    if (running.job) void invokeHost("print_cancel", { job: running.job }).catch(() => undefined);
  }
  el("print-modal").hidden = true;
}

/**
 * Prints the chosen range: the system's print dialog opens while the pages are laid out; once the
 * user has chosen the printer, the host prints each page as it arrives, with that printer's
 * correction. Says where the pages went.
 */
export async function doPrint(): Promise<void> {
  if (running) return;
  const run = readPrintRun({
    from: field("p-from").value,
    to: field("p-to").value,
    copies: field("p-copies").value,
    printBg: field("p-printbg").value,
  });
  const problem = printRangeProblem(run);
  if (problem) {
    alert(problem);
    return;
  }
  const state: { cancelled: boolean; job: string | null } = { cancelled: false, job: null };
  running = state;
  const button = el("p-run-btn") as HTMLButtonElement;
  button.disabled = true;
  el("p-progress").hidden = false;
  setPrintProgress(0, startText(run.totalPages));
  let shownAt = -Infinity;
  try {
    const program = await loadPrintProgram();
    const printed = await program.performPrint(
      run,
      {
        title: doc.currentProjectName || "velumo",
        printer: chosenPrinter(),
        corrections: storedCorrections(),
      },
      {
        started: (job) => (state.job = job),
        progress: (sheets, now) => {
          // Every change of the bar repaints the window: once a second shows it moving as well.
          const at = performance.now();
          if (sheets * run.copies < run.totalPages && at - shownAt < PROGRESS_REPAINT_MS) return;
          shownAt = at;
          const p = printProgress(run, sheets, now);
          setPrintProgress(p.fraction, p.text);
        },
        finishing: () => setPrintProgress(1, FINISHING_TEXT),
        cancelled: () => state.cancelled,
      },
    );
    if (!printed) {
      setPrintProgress(0, CANCELLED_TEXT);
      setStatusInfo(CANCELLED_TEXT);
      button.disabled = false;
      return;
    }
    const text = printedText(printed.printer, printed.pages);
    setPrintProgress(1, text);
    setStatusInfo(text);
    // Printed: the dialog says where the pages went, and closes with "Cerrar".
    el("p-close-btn").textContent = "Cerrar";
  } catch (error) {
    console.error("Print error:", error);
    alert(PRINT_ERROR_PREFIX + failureText(error));
    button.disabled = false;
  } finally {
    if (running === state) running = null;
  }
}

function mountDialog(): void {
  if (document.getElementById("print-modal")) return;
  document.body.insertAdjacentHTML("beforeend", dialogMarkup);
}

expose({
  openPrintModal,
  closePrintModal,
  doPrint,
  showPrintTickets,
  showPrinterCorrection,
});

// The markup goes in at start-up, so that the dialog's ids exist before anything asks for them.
mountDialog();
onCalibrationSaved(showPrinterCorrection);
