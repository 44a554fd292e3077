// The sheet rasteriser in a real page: output sizes, and sheets that look as the design surface shows them.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { jsPDF } from "jspdf";
import { openApp, shutdown, type App } from "./harness.ts";
import {
  dark,
  exportSheet,
  inkBox,
  inkRows,
  label,
  loadDesign,
  near,
  red,
  screenPage,
} from "./export-helpers.ts";

let app: App;
before(async () => {
  app = await openApp();
});
after(async () => {
  await app.close();
  await shutdown();
});

async function sheetSize(sheetIndex: number, includeBg: boolean, dpi: number) {
  return app.page.evaluate(
    async ({ sheetIndex, includeBg, dpi }) => {
      const w = window as unknown as {
        renderSheetToCanvas(i: number, bg: boolean, dpi: number): Promise<HTMLCanvasElement>;
      };
      const c = await w.renderSheetToCanvas(sheetIndex, includeBg, dpi);
      return [c.width, c.height];
    },
    { sheetIndex, includeBg, dpi },
  );
}

/** Gives the document a plain background picture of `naturalW` pixels' width, as loaded pictures are. */
async function setBackground(naturalW: number, naturalH: number): Promise<void> {
  await app.page.evaluate(
    ({ naturalW, naturalH }) => {
      const w = window as unknown as Record<string, unknown>;
      const picture = document.createElement("canvas");
      picture.width = naturalW;
      picture.height = naturalH;
      const ctx = picture.getContext("2d")!;
      ctx.fillStyle = "#0000ff";
      ctx.fillRect(0, 0, naturalW, naturalH);
      w.bgImage = picture;
      w.bgNaturalW = naturalW;
      w.bgNaturalH = naturalH;
    },
    { naturalW, naturalH },
  );
}

test("an A4 page gives the sizes of each resolution; a denser background raises them", async () => {
  await loadDesign(app, [label("num", 1, { x: 100, y: 100 })]);
  assert.deepEqual(await sheetSize(0, true, 300), [2481, 3509]);
  assert.deepEqual(await sheetSize(0, true, 400), [3308, 4679]);
  assert.deepEqual(await sheetSize(0, true, 600), [4963, 7019]);

  await setBackground(4000, 5657);
  assert.deepEqual(await sheetSize(0, true, 300), [4000, 5657]);
  // Left out, the background does not count: the scale is the minimum of the resolution.
  assert.deepEqual(await sheetSize(0, false, 300), [2481, 3509]);
  await setBackground(2480, 3508);
  assert.deepEqual(await sheetSize(0, true, 300), [2481, 3509]);
});

test("the background is stretched over the page when included, and the ground is white without it", async () => {
  await loadDesign(app, [label("num", 1, { x: 700, y: 1000 })]);
  await setBackground(400, 566);
  const probe = await app.page.evaluate(async () => {
    const w = window as unknown as {
      renderSheetToCanvas(i: number, bg: boolean, dpi: number): Promise<HTMLCanvasElement>;
    };
    const pixel = async (bg: boolean) => {
      const c = await w.renderSheetToCanvas(0, bg, 300);
      return Array.from(c.getContext("2d")!.getImageData(20, 20, 1, 1).data);
    };
    return { withBg: await pixel(true), without: await pixel(false) };
  });
  assert.deepEqual(probe.withBg, [0, 0, 255, 255]);
  assert.deepEqual(probe.without, [255, 255, 255, 255]);
});

test("a PDF background is drawn anew from its page, or from the stored picture when that fails", async () => {
  const pdf = new jsPDF({ unit: "pt", format: "a4" });
  pdf.setFillColor(0, 160, 0);
  pdf.rect(0, 0, 200, 200, "F");
  const base64 = Buffer.from(pdf.output("arraybuffer")).toString("base64");
  await loadDesign(app, [label("num", 1, { x: 500, y: 1000 })]);
  await app.page.evaluate((base64) => {
    const bytes = Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
    const input = document.getElementById("bg-upload") as HTMLInputElement;
    const files = new DataTransfer();
    files.items.add(new File([bytes], "fondo.pdf", { type: "application/pdf" }));
    input.files = files.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
  }, base64);
  await app.page.waitForFunction(() => {
    const w = window as unknown as { pdfDoc: unknown; bgNaturalW: number };
    return w.pdfDoc !== null && w.bgNaturalW > 0;
  });
  const probe = await app.page.evaluate(async () => {
    const w = window as unknown as Record<string, unknown> & {
      renderSheetToCanvas(i: number, bg: boolean, dpi: number): Promise<HTMLCanvasElement>;
    };
    // The stored picture is swapped for plain blue: what the sheet shows tells where it came from.
    const stored = document.createElement("canvas");
    stored.width = 100;
    stored.height = 100;
    const ctx = stored.getContext("2d")!;
    ctx.fillStyle = "#0000ff";
    ctx.fillRect(0, 0, 100, 100);
    w.bgImage = stored;
    const pixel = async () => {
      const c = await w.renderSheetToCanvas(0, true, 300);
      return {
        size: [c.width, c.height],
        rgb: Array.from(c.getContext("2d")!.getImageData(50, 50, 1, 1).data),
      };
    };
    const fromPdf = await pixel();
    w.pdfDoc = { numPages: 1, getPage: () => Promise.reject(new Error("página dañada")) };
    const fallBack = await pixel();
    return { fromPdf, fallBack, pageW: w.canvasW as number };
  });
  // The page is 2 px per point (1190.55 px): 3.125 output px per page px at 300 DPI.
  assert.equal(probe.fromPdf.size[0], Math.floor(probe.pageW * 3.125 + 0.5));
  const [r, g, b] = probe.fromPdf.rgb;
  assert.ok(
    r < 20 && near(g, 160, 4) && b < 20,
    `the PDF's green, not the stored blue: ${[r, g, b]}`,
  );
  assert.deepEqual(probe.fallBack.rgb.slice(0, 3), [0, 0, 255]);
});

test("a fixed-text box wraps and clips its lines in the export as on screen", async () => {
  // Words that do not fit two to a line, in a box 2 cm high: three whole lines and part of a fourth.
  const lb = label("statictext", 1, {
    x: 100,
    y: 200,
    boxW: 3,
    boxH: 2,
    fontSize: 20,
    fontBold: true,
    staticText: "WWWW WWWW WWWW WWWW WWWW",
  });
  await loadDesign(app, [lb]);
  const boxW = 3 * (794 / 210) * 10;
  const boxH = 2 * (794 / 210) * 10;
  const area = { left: 90, top: 190, right: 400, bottom: 400 };

  const sheet = await exportSheet(app);
  const screen = await screenPage(app);
  const sheetRows = inkRows(sheet, dark, area);
  const screenRows = inkRows(screen, dark, area);

  assert.equal(sheetRows.length, 4, `export rows ${JSON.stringify(sheetRows)}`);
  assert.equal(screenRows.length, 4, `screen rows ${JSON.stringify(screenRows)}`);
  for (let k = 0; k < 3; k++) {
    // The screen draws each line exactly where the sheet has it: the frame moves nothing.
    assert.ok(near(sheetRows[k][0], screenRows[k][0], 1), `line ${k + 1} top`);
    assert.ok(near(sheetRows[k][1], screenRows[k][1], 1), `line ${k + 1} bottom`);
  }
  // Nothing below the box, nothing right of it; the lines keep their width instead of being condensed.
  const ink = inkBox(sheet, dark, area)!;
  assert.ok(ink.bottom <= Math.ceil(200 + boxH) + 1, `bottom ${ink.bottom}`);
  assert.ok(ink.right <= Math.ceil(100 + boxW) + 1, `right ${ink.right}`);
  const screenInk = inkBox(screen, dark, area)!;
  assert.ok(near(ink.right - ink.left, screenInk.right - screenInk.left, 2), "line width");
});

test("a square picture with contain keeps its proportions in a 4 × 3 cm box, centred as on screen", async () => {
  const square = await app.page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = c.height = 300;
    const ctx = c.getContext("2d")!;
    ctx.fillStyle = "#ff0000";
    ctx.fillRect(0, 0, 300, 300);
    return c.toDataURL("image/png");
  });
  const lb = label("image", 1, {
    x: 200,
    y: 300,
    boxW: 4,
    boxH: 3,
    imgFit: "contain",
    imgSrc: square,
  });
  await loadDesign(app, [lb]);
  const area = { left: 150, top: 250, right: 500, bottom: 500 };
  const sheet = inkBox(await exportSheet(app), red, area)!;
  const screen = inkBox(await screenPage(app), red, area)!;
  const pxPerCm = (794 / 210) * 10;

  const w = sheet.right - sheet.left;
  const h = sheet.bottom - sheet.top;
  assert.ok(near(w, h, 2), `export picture ${w} × ${h} is square`);
  assert.ok(near(h, 3 * pxPerCm, 2), `fills the box's height (${h})`);
  assert.ok(near((sheet.left + sheet.right) / 2, 200 + 2 * pxPerCm, 2), "centred across the box");
  for (const side of ["left", "top", "right", "bottom"] as const) {
    assert.ok(near(sheet[side], screen[side], 2), `${side}: ${sheet[side]} vs ${screen[side]}`);
  }
});

test("every fit and mirroring of a picture matches the screen", async () => {
  // Left half red, right half blue, twice as wide as high: where the red lands shows fit and mirror.
  const halves = await app.page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 200;
    c.height = 100;
    const ctx = c.getContext("2d")!;
    ctx.fillStyle = "#ff0000";
    ctx.fillRect(0, 0, 100, 100);
    ctx.fillStyle = "#0000ff";
    ctx.fillRect(100, 0, 100, 100);
    return c.toDataURL("image/png");
  });
  const area = { left: 150, top: 250, right: 500, bottom: 500 };
  const cases: ["contain" | "cover" | "fill", boolean, boolean][] = [
    ["contain", false, false],
    ["cover", false, false],
    ["fill", false, false],
    ["fill", true, false],
    ["cover", true, true],
  ];
  for (const [imgFit, imgFlipH, imgFlipV] of cases) {
    const lb = label("image", 1, { x: 200, y: 300, imgSrc: halves, imgFit, imgFlipH, imgFlipV });
    await loadDesign(app, [lb]);
    const sheet = inkBox(await exportSheet(app), red, area)!;
    const screen = inkBox(await screenPage(app), red, area)!;
    // The screen blends a mirrored picture's edge with the box by a pixel or two more.
    for (const side of ["left", "top", "right", "bottom"] as const) {
      assert.ok(
        near(sheet[side], screen[side], 3),
        `${imgFit}${imgFlipH ? " mirrored" : ""} ${side}: ${sheet[side]} vs ${screen[side]}`,
      );
    }
  }
});

test("a rotated, right-aligned number lands where it lands on screen, turned about its corner", async () => {
  const lb = label("num", 1, {
    x: 400,
    y: 300,
    rotation: 90,
    align: "right",
    fontSize: 40,
    from: 7,
    digits: 3,
  });
  await loadDesign(app, [lb]);
  const area = { left: 250, top: 200, right: 550, bottom: 550 };
  const sheet = inkBox(await exportSheet(app), dark, area)!;
  const screen = inkBox(await screenPage(app), dark, area)!;

  // Turned 90° clockwise about (400, 300): the text runs downwards, to the left of x.
  assert.ok(sheet.right <= 401 && sheet.top >= 299, JSON.stringify(sheet));
  assert.ok(sheet.bottom - sheet.top > sheet.right - sheet.left, "runs downwards");
  // On screen it lies on the same pixels: the editing frame moves nothing.
  assert.ok(near(sheet.top, screen.top, 1), `top ${sheet.top} vs ${screen.top}`);
  assert.ok(near(sheet.bottom, screen.bottom, 1), "bottom");
  assert.ok(near(sheet.left, screen.left, 1), `left ${sheet.left} vs ${screen.left}`);
  assert.ok(near(sheet.right, screen.right, 1), "right");
});

test("the series uses the increment as stored: 0 repeats the number on every sheet", async () => {
  const draw = async (increment: number) => {
    await loadDesign(app, [label("num", 1, { x: 100, y: 100, from: 5, increment })]);
    const a = await exportSheet(app, 0);
    const b = await exportSheet(app, 2);
    return Buffer.from(a.rgb).equals(Buffer.from(b.rgb));
  };
  assert.equal(await draw(0), true);
  assert.equal(await draw(1), false);
});

test("drawing a sheet leaves the document and the design surface as they were", async () => {
  await loadDesign(app, [
    label("num", 1, { x: 50, y: 50 }),
    label("text", 2, { x: 50, y: 120, varData: "A\nB\nC" }),
    label("qr", 3, { x: 300, y: 300 }),
  ]);
  const record = () =>
    app.page.evaluate(() => {
      const w = window as unknown as { getProjectData(): Record<string, unknown> };
      const { ts: _ts, ...rest } = w.getProjectData();
      return JSON.stringify(rest);
    });
  const surface = () =>
    app.page.evaluate(() => document.getElementById("canvas-wrapper")!.innerHTML);
  const before = [await record(), await surface()];
  await exportSheet(app, 4);
  assert.deepEqual([await record(), await surface()], before);
});
