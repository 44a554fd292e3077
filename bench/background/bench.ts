// Loading backgrounds in the built designer: a large photo-like picture, PDF pages at 2 px per
// point, and a template background, with the size of the data URL each leaves in the project record.
import { jsPDF } from "jspdf";
import { openApp, shutdown } from "../../ui/tests/browser/harness.ts";

/** An A4 PDF of `pages` pages with some text and shapes on each, like a scanned form's vector twin. */
function a4Pdf(pages: number): string {
  const pdf = new jsPDF({ unit: "pt", format: "a4" });
  for (let p = 0; p < pages; p++) {
    if (p > 0) pdf.addPage("a4");
    for (let row = 0; row < 40; row++) {
      pdf.setFillColor((row * 37) % 255, (row * 91) % 255, 200);
      pdf.rect(40, 40 + row * 19, 515, 14, "F");
      pdf.text(`Página ${p + 1} · fila ${row + 1}`, 48, 51 + row * 19);
    }
  }
  return Buffer.from(pdf.output("arraybuffer")).toString("base64");
}

const app = await openApp();
app.page.setDefaultTimeout(300_000);
const figures = await app.page.evaluate(async (pdfBase64) => {
  const w = window as unknown as Record<string, any>;
  const size = () => ((w.bgDataURL as string | null)?.length ?? 0) / 1e6;
  const out: string[] = [];

  // A photo-like picture: smooth gradients with noise, which PNG compresses poorly.
  const c = document.createElement("canvas");
  [c.width, c.height] = [3000, 2000];
  const ctx = c.getContext("2d")!;
  const img = ctx.createImageData(c.width, c.height);
  for (let i = 0; i < img.data.length; i += 4) {
    const px = (i / 4) % c.width;
    const noise = (i * 2654435761) >>> 28;
    img.data[i] = (px / 12 + noise) & 255;
    img.data[i + 1] = (i / 4 / c.width / 8 + noise) & 255;
    img.data[i + 2] = 128 + noise;
    img.data[i + 3] = 255;
  }
  ctx.putImageData(img, 0, 0);
  const jpeg: Blob = await new Promise((r) =>
    c.toBlob((b) => r(b!), "image/jpeg", 0.9),
  );
  let t0 = performance.now();
  await w.loadImageFile(new File([jpeg], "foto.jpg", { type: "image/jpeg" }));
  out.push(
    `picture 3000×2000 JPEG (${(jpeg.size / 1e6).toFixed(1)} MB): applied in ` +
      `${(performance.now() - t0).toFixed(0)} ms, bgDataURL ${size().toFixed(1)} MB`,
  );

  const bytes = Uint8Array.from(atob(pdfBase64), (ch) => ch.charCodeAt(0));
  t0 = performance.now();
  await w.loadPDF(new File([bytes], "plano.pdf", { type: "application/pdf" }));
  out.push(
    `PDF A4, first page (renderer loaded on first use): ${(performance.now() - t0).toFixed(0)} ms, ` +
      `bgDataURL ${size().toFixed(1)} MB`,
  );
  t0 = performance.now();
  await w.pdfPageNav(1);
  out.push(`PDF page change: ${(performance.now() - t0).toFixed(0)} ms`);

  (document.getElementById("canvas-w") as HTMLInputElement).value = "210";
  (document.getElementById("canvas-h") as HTMLInputElement).value = "297";
  w.resizeCanvas();
  t0 = performance.now();
  await w.loadBgFromUrl("/templates/factura.svg");
  out.push(
    `template background on A4: ${(performance.now() - t0).toFixed(0)} ms, ` +
      `bgDataURL ${size().toFixed(2)} MB`,
  );
  return out;
}, a4Pdf(3));
for (const line of figures) console.log(line);
console.log("alerts:", JSON.stringify(await app.alerts()));
await app.close();
await shutdown();
