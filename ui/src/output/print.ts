// The print run: the print settings dialog, and every page of a run written into a print window.
import "../styles/dialog.css";
import "./print.css";
import dialogMarkup from "./print-modal.html";
import type { Label } from "../document/label.ts";
import { doc } from "../document/state.ts";
import { currentPxPerCm } from "../document/page.ts";
import { printLastSheet, runRangeText } from "../content/repeat.ts";
import { hideLoading, showLoading } from "../shell/loading.ts";
import { expose } from "../expose.ts";
import { prepareLabel } from "./print-layout.ts";
import { repeatedSheetLayers, type PreparedLabel } from "./print-repeat.ts";
import { repeatLayout } from "./repeat.ts";
import {
  NO_LABELS_ALERT,
  POPUP_REFUSED_ALERT,
  PRINT_ERROR_PREFIX,
  PictureSources,
  embeddedPicture,
  escapeAttr,
  printDocument,
  printPages,
  progressText,
  readPrintRun,
  startText,
  type PrintRun,
} from "./print-rules.ts";

function field(id: string): HTMLInputElement | HTMLSelectElement {
  return document.getElementById(id) as HTMLInputElement | HTMLSelectElement;
}

/** Opens the dialog with "Hasta hoja" preset from the first series label; needs at least one label. */
export function openPrintModal(): void {
  if (doc.labels.length === 0) {
    alert(NO_LABELS_ALERT);
    return;
  }
  const lastSheet = printLastSheet(doc.labels, doc.repeat);
  if (lastSheet !== null) field("p-to").value = String(lastSheet);
  if (doc.repeat) field("p-from").value = "1";
  showPrintTickets();
  field("print-modal").hidden = false;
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

export function closePrintModal(): void {
  field("print-modal").hidden = true;
}

/**
 * A zero-length wait, so that the overlay's new text can be painted. A message to ourselves rather than
 * a timer: a run yields a hundred times per thousand pages, and the browser stretches chained timers
 * to at least 4 ms each.
 */
function yieldToDesigner(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * The picture of a data URL as a blob. Only the parts a data URL has are read: the media type before
 * the first ";" or ",", base64 or percent-encoded content after the comma.
 */
function dataURLBlob(url: string): Blob {
  const comma = url.indexOf(",");
  const header = url.slice("data:".length, comma);
  const content = url.slice(comma + 1);
  const type = header.split(";")[0];
  const bytes = /;base64$/i.test(header)
    ? Uint8Array.from(atob(content), (c) => c.charCodeAt(0))
    : new TextEncoder().encode(decodeURIComponent(content));
  return new Blob([bytes], { type });
}

/**
 * Short addresses for large pictures, valid while the print window shows them: `release` gives
 * their memory back once the window no longer needs them.
 */
function sharedPictures(): { pictures: PictureSources; release: () => void } {
  const addresses: string[] = [];
  const pictures = new PictureSources((url) => {
    try {
      const address = URL.createObjectURL(dataURLBlob(url));
      addresses.push(address);
      return address;
    } catch (error) {
      // A picture that cannot be shared is still printed: written out in full on each page.
      console.warn("Print picture:", error);
      return url;
    }
  });
  const release = () => addresses.splice(0).forEach((a) => URL.revokeObjectURL(a));
  return { pictures, release };
}

/** The markup of every page of the run, in order; `pictures` gives the pictures their addresses. */
async function buildPages(
  run: PrintRun,
  labels: readonly Label[],
  pictures: PictureSources,
): Promise<string[]> {
  const pxPerCm = currentPxPerCm();
  const printers = labels.flatMap((lb): PreparedLabel[] => {
    const print = prepareLabel(lb, pxPerCm, pictures);
    return print ? [{ lb, print }] : [];
  });
  const repeat = repeatLayout(doc.repeat, doc.canvasW, doc.canvasH);
  const background = run.withBackground ? embeddedPicture(doc.bgDataURL) : "";
  const backgroundLayer = background
    ? `<img class="bg" src="${escapeAttr(pictures.src(background))}" alt="">`
    : "";
  const pages: string[] = [];
  let sheetMarkup = "";
  for (const page of printPages(run)) {
    const progress = progressText(page.count, run.totalPages);
    if (progress !== null) {
      showLoading(progress);
      await yieldToDesigner();
    }
    // Copies of a sheet carry the same index and so the same content.
    if (page.copy === 1) {
      let layers: string;
      if (repeat) {
        layers = await repeatedSheetLayers(repeat, printers, page.sheetIndex);
      } else {
        let labelsMarkup = "";
        for (const { print } of printers) labelsMarkup += await print(page.sheetIndex);
        layers = `<div class="labels">${labelsMarkup}</div>`;
      }
      sheetMarkup = `<div class="page">${backgroundLayer}${layers}</div>`;
    }
    pages.push(sheetMarkup);
  }
  return pages;
}

/** Builds the pages of the chosen range and opens them in a print window, which then prints itself. */
export async function doPrint(): Promise<void> {
  const run = readPrintRun({
    from: field("p-from").value,
    to: field("p-to").value,
    copies: field("p-copies").value,
    printBg: field("p-printbg").value,
  });
  const pageWidthPx = doc.canvasW;
  const pageHeightPx = doc.canvasH;
  const title = doc.currentProjectName;
  closePrintModal();
  showLoading(startText(run.totalPages));
  const { pictures, release } = sharedPictures();
  let markup: string;
  try {
    // The list as it stands now: a list replaced while the run yields cannot disturb the pages.
    const pages = await buildPages(run, doc.labels.slice(), pictures);
    markup = printDocument({
      title,
      pageWidthPx,
      pageHeightPx,
      pages,
    });
  } catch (error) {
    release();
    console.error("Print error:", error);
    alert(PRINT_ERROR_PREFIX + (error instanceof Error ? error.message : String(error)));
    return;
  } finally {
    hideLoading();
  }
  let printWindow: Window | null = null;
  try {
    printWindow = window.open("", "_blank");
  } catch (error) {
    console.error("Print window:", error);
  }
  if (!printWindow) {
    release();
    alert(POPUP_REFUSED_ALERT);
    return;
  }
  printWindow.document.open();
  printWindow.document.write(markup);
  printWindow.document.close();
  // Writing the document drops the window's listeners, so this one comes after it.
  printWindow.addEventListener("pagehide", release);
}

function mountDialog(): void {
  if (document.getElementById("print-modal")) return;
  document.body.insertAdjacentHTML("beforeend", dialogMarkup);
}

expose({ openPrintModal, closePrintModal, doPrint, showPrintTickets });

// The markup goes in at start-up, so that the dialog's ids exist before anything asks for them.
mountDialog();
