// The print run in a real page: the dialog's preset, pages, copies, progress, layout and the print window's wait.
import { after, afterEach, before, test } from "node:test";
import assert from "node:assert/strict";
import jsQR from "jsqr";
import type { Page } from "playwright-core";
import { openApp, shutdown, type App } from "./harness.ts";

let app: App;
let popups: Page[] = [];

before(async () => {
  app = await openApp();
  // Every window the run opens gets a recording print function, replaced as soon as it exists.
  await app.page.evaluate(() => {
    const w = window as unknown as Record<string, any>;
    const open = window.open.bind(window);
    w.__printCalls = [];
    w.__overlay = [];
    w.open = (...args: Parameters<typeof window.open>) => {
      if (w.__refuseWindows) return null;
      const printWindow = open(...args);
      if (printWindow) {
        printWindow.print = () => {
          w.__printCalls.push({
            readyState: printWindow.document.readyState,
            images: Array.from(printWindow.document.images, (img) => ({
              complete: img.complete,
              width: img.naturalWidth,
              src: img.src.slice(0, 40),
            })),
          });
        };
      }
      return printWindow;
    };
    new MutationObserver((records) => {
      for (const r of records) r.addedNodes.forEach((n) => w.__overlay.push(n.textContent));
    }).observe(document.getElementById("loading-msg")!, { childList: true });
  });
});

afterEach(async () => {
  for (const popup of popups) await popup.close();
  popups = [];
  await app.page.evaluate(() => {
    const w = window as unknown as Record<string, any>;
    w.__printCalls = [];
    w.__overlay = [];
    w.__refuseWindows = false;
  });
});

after(async () => {
  await app.close();
  await shutdown();
});

type Fields = { from?: string; to?: string; copies?: string; printBg?: string };

interface Printed {
  tag: string;
  className: string;
  text: string;
  src: string;
  left: number;
  top: number;
  width: number;
  height: number;
  naturalWidth: number;
  naturalHeight: number;
  /** The width and height attributes of a drawing the label holds, as numbers. */
  drawingSize: number[];
  style: Record<string, string>;
}

interface PageView {
  background: string | null;
  groundColour: string;
  labels: Printed[];
}

interface Outcome {
  pages: PageView[];
  printCalls: { readyState: string; images: { complete: boolean; width: number; src: string }[] }[];
  overlay: string[];
  overlayHidden: boolean;
  dialogHidden: boolean;
  popup: Page;
  /** Addresses outside the program that anything tried to reach during the run. */
  outsideRequests: string[];
}

let nextId = 1;
/** A label record with the series defaults; stored records may leave fields out, so tests do too. */
function label(type: string, fields: Record<string, unknown> = {}) {
  const id = nextId++;
  return {
    id,
    type,
    name: `${type} ${id}`,
    x: 40,
    y: 40,
    from: 1,
    to: 100,
    increment: 1,
    digits: 3,
    padChar: "0",
    ...fields,
  };
}

async function load(labels: unknown[], extra: Record<string, unknown> = {}): Promise<void> {
  await app.page.evaluate(
    async (record) => {
      await (window as any).applyProjectData(record);
    },
    { v: 2, name: "Prueba", labels, canvasW: 794, canvasH: 1123, ...extra },
  );
}

async function setFields(fields: Fields): Promise<void> {
  await app.page.evaluate((f) => {
    const set = (id: string, v: string | undefined) => {
      if (v !== undefined) (document.getElementById(id) as HTMLInputElement).value = v;
    };
    set("p-from", f.from);
    set("p-to", f.to);
    set("p-copies", f.copies);
    set("p-printbg", f.printBg);
  }, fields);
}

/** Opens the dialog, types `fields`, presses "Imprimir" and reads the print window once it has printed. */
async function print(fields: Fields): Promise<Outcome> {
  const requestsBefore = app.outsideRequests.length;
  await app.page.evaluate(() => (window as any).openPrintModal());
  await setFields({ printBg: "1", copies: "1", ...fields });
  const opened = app.context.waitForEvent("page");
  await app.page.evaluate(() => (window as any).doPrint());
  const popup = await opened;
  popups.push(popup);
  await app.page.waitForFunction(() => (window as any).__printCalls.length > 0);
  const pages = await popup.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>(".page"), (page) => {
      const origin = page.getBoundingClientRect();
      const bg = page.querySelector<HTMLImageElement>(".bg");
      return {
        background: bg ? bg.src : null,
        groundColour: getComputedStyle(page).backgroundColor,
        labels: Array.from(page.querySelectorAll<HTMLElement>(".labels > *"), (el) => {
          const img = el instanceof HTMLImageElement ? el : el.querySelector("img");
          const drawing = el.querySelector("svg");
          const css = getComputedStyle(el);
          const imgCss = img ? getComputedStyle(img) : null;
          return {
            tag: el.tagName.toLowerCase(),
            className: el.className,
            text: el.textContent ?? "",
            src: img ? img.src : "",
            left: el.offsetLeft,
            top: el.offsetTop,
            width: el.offsetWidth,
            height: el.offsetHeight,
            naturalWidth: img ? img.naturalWidth : 0,
            naturalHeight: img ? img.naturalHeight : 0,
            drawingSize: drawing
              ? [
                  parseFloat(drawing.getAttribute("width")!),
                  parseFloat(drawing.getAttribute("height")!),
                ]
              : [],
            style: {
              transform: css.transform,
              transformOrigin: css.transformOrigin,
              fontFamily: css.fontFamily,
              fontSize: css.fontSize,
              lineHeight: css.lineHeight,
              fontWeight: css.fontWeight,
              fontStyle: css.fontStyle,
              color: css.color,
              whiteSpace: css.whiteSpace,
              textAlign: css.textAlign,
              overflow: css.overflow,
              background: css.backgroundColor,
              objectFit: imgCss?.objectFit ?? "",
              imgTransform: imgCss?.transform ?? "",
            },
          };
        }),
        pageSize: [origin.width, origin.height],
      };
    }),
  );
  const state = await app.page.evaluate(() => ({
    printCalls: (window as any).__printCalls,
    overlay: (window as any).__overlay,
    overlayHidden: document.getElementById("loading")!.hidden,
    dialogHidden: document.getElementById("print-modal")!.hidden,
  }));
  return { pages, popup, ...state, outsideRequests: app.outsideRequests.slice(requestsBefore) };
}

const texts = (page: PageView) => page.labels.map((l) => l.text);

test('"Hasta hoja" takes the first series label\'s `to`; the other fields keep their values', async () => {
  const cases: [string, unknown[], string][] = [
    ["numbering label", [label("text"), label("num", { to: 250 }), label("qr", { to: 9 })], "250"],
    ["barcode first", [label("barcode", { to: 30 }), label("num", { to: 250 })], "30"],
    ["qr first", [label("image"), label("qr", { from: 101, to: 200 })], "200"],
    ["no series label", [label("text", { varData: "a" })], "77"],
  ];
  for (const [name, labels, expected] of cases) {
    await load(labels);
    await setFields({ from: "7", to: "77", copies: "3", printBg: "0" });
    await app.page.evaluate(() => (window as any).openPrintModal());
    const shown = await app.page.evaluate(() => ({
      hidden: document.getElementById("print-modal")!.hidden,
      values: ["p-from", "p-to", "p-copies", "p-printbg"].map(
        (id) => (document.getElementById(id) as HTMLInputElement).value,
      ),
    }));
    assert.equal(shown.hidden, false, name);
    assert.deepEqual(shown.values, ["7", expected, "3", "0"], name);
    await app.page.evaluate(() => (window as any).closePrintModal());
    assert.equal(
      await app.page.evaluate(() => document.getElementById("print-modal")!.hidden),
      true,
    );
  }
});

test('the toolbar\'s "🖨 Imprimir" opens the dialog with its fields and captions', async () => {
  await load([label("num", { to: 12 })]);
  await app.page.click('button[title="Imprimir desde el navegador"]');
  const dialog = await app.page.evaluate(() => {
    const modal = document.getElementById("print-modal")!;
    return {
      hidden: modal.hidden,
      title: modal.querySelector("h3")!.textContent,
      captions: Array.from(modal.querySelectorAll(".dlg-caption"), (c) => c.textContent),
      choices: Array.from(
        (document.getElementById("p-printbg") as HTMLSelectElement).options,
        (o) => [o.value, o.text],
      ),
      bounds: ["p-from", "p-to", "p-copies"].map((id) => {
        const input = document.getElementById(id) as HTMLInputElement;
        return [input.type, input.min, input.max];
      }),
      buttons: Array.from(modal.querySelectorAll("button"), (b) => b.textContent),
      to: (document.getElementById("p-to") as HTMLInputElement).value,
    };
  });
  assert.deepEqual(dialog, {
    hidden: false,
    title: "🖨 Configurar impresión",
    captions: [
      "Desde hoja",
      "Hasta hoja",
      "Copias por hoja (1 = original, 2 = duplicado…)",
      "Imprimir imagen de fondo",
    ],
    choices: [
      ["1", "Sí (diseño + numeración)"],
      ["0", "No (solo numeración, para preimpresos)"],
    ],
    bounds: [
      ["number", "1", ""],
      ["number", "1", ""],
      ["number", "1", "20"],
    ],
    buttons: ["Cancelar", "Imprimir"],
    to: "12",
  });
  await app.page.click("#print-modal button:text-is('Cancelar')");
  assert.equal(await app.page.evaluate(() => document.getElementById("print-modal")!.hidden), true);
});

test("the dialog does not open on an empty document", async () => {
  await load([]);
  await app.page.evaluate(() => (window as any).openPrintModal());
  assert.deepEqual((await app.alerts()).slice(-1), ["Agrega al menos una etiqueta primero."]);
  assert.equal(await app.page.evaluate(() => document.getElementById("print-modal")!.hidden), true);
});

test("sheets 1 to 2 with 3 copies give pages 1, 1, 1, 2, 2, 2", async () => {
  await load([label("num")]);
  const out = await print({ from: "1", to: "2", copies: "3" });
  assert.deepEqual(out.pages.map(texts), [["001"], ["001"], ["001"], ["002"], ["002"], ["002"]]);
  assert.equal(out.overlay[0], "Generando 6 página(s)…");
  assert.equal(out.overlayHidden, true);
  assert.equal(out.dialogHidden, true);
});

test("a run of 25 pages refreshes the overlay before pages 10 and 20", async () => {
  await load([label("num")]);
  const out = await print({ from: "1", to: "25" });
  assert.equal(out.pages.length, 25);
  assert.deepEqual(out.overlay, [
    "Generando 25 página(s)…",
    "Generando página 10 / 25…",
    "Generando página 20 / 25…",
  ]);
});

test("values per sheet: text lines cycle, an increment of 0 repeats `from`, a series runs past `to`", async () => {
  await load([
    label("text", { varData: "uno\n  \ndos\ntres\n" }),
    label("num", { from: 5, increment: 0, y: 80 }),
    label("num", { from: 1, to: 3, prefix: "N-", y: 120 }),
  ]);
  const out = await print({ from: "1", to: "5" });
  assert.deepEqual(out.pages.map(texts), [
    ["uno", "005", "N-001"],
    ["dos", "005", "N-002"],
    ["tres", "005", "N-003"],
    ["uno", "005", "N-004"],
    ["dos", "005", "N-005"],
  ]);
});

test("copies of 0 or empty count as 1, and so does a first sheet of 0", async () => {
  await load([label("num")]);
  const cases: [Fields, string[][]][] = [
    [{ from: "1", to: "2", copies: "0" }, [["001"], ["002"]]],
    [{ from: "1", to: "2", copies: "" }, [["001"], ["002"]]],
    [{ from: "0", to: "2", copies: "1" }, [["001"], ["002"]]],
    [{ from: "", to: "3", copies: "abc" }, [["001"], ["002"], ["003"]]],
  ];
  for (const [fields, expected] of cases) {
    const out = await print(fields);
    assert.deepEqual(out.pages.map(texts), expected, JSON.stringify(fields));
  }
});

test("a range that ends before it starts gives an empty print window that still prints", async () => {
  await load([label("num")]);
  const out = await print({ from: "5", to: "2" });
  assert.equal(out.pages.length, 0);
  assert.equal(out.overlay[0], "Generando 0 página(s)…");
  assert.equal(out.printCalls.length, 1);
});

test("the background lies under the labels only when wanted and present; otherwise pages are white", async () => {
  const background = await app.page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 40;
    c.height = 60;
    const ctx = c.getContext("2d")!;
    ctx.fillStyle = "#c00";
    ctx.fillRect(0, 0, 40, 60);
    return c.toDataURL("image/png");
  });
  const cases: [string, Record<string, unknown>, string, string | null][] = [
    ["wanted and present", { bgDataURL: background }, "1", background],
    ["not wanted", { bgDataURL: background }, "0", null],
    ["absent", {}, "1", null],
    // A stored address outside the program is never fetched by the print window.
    ["not embedded", { bgDataURL: "http://outside.invalid/fondo.png" }, "1", null],
  ];
  for (const [name, extra, printBg, expected] of cases) {
    await load([label("num")], extra);
    const out = await print({ from: "1", to: "2", printBg });
    for (const page of out.pages) {
      assert.equal(page.background, expected, name);
      assert.equal(page.groundColour, "rgb(255, 255, 255)", name);
      assert.deepEqual(texts(page).length, 1, name);
    }
    if (expected) {
      const layer = await out.popup.evaluate(() => {
        const bg = document.querySelector<HTMLElement>(".page .bg")!;
        return [bg.offsetLeft, bg.offsetTop, bg.offsetWidth, bg.offsetHeight];
      });
      assert.deepEqual(layer, [0, 0, 794, 1123], "stretched over the whole page");
    }
    assert.deepEqual(out.outsideRequests, [], name);
  }
});

test("fixed-text and image labels print where they stand, in boxes measured with the centimetre scale", async () => {
  const picture = await app.page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 20;
    c.height = 10;
    c.getContext("2d")!.fillRect(0, 0, 20, 10);
    return c.toDataURL("image/png");
  });
  // The page-width field says 105 mm for 794 px: boxes are measured at 75.62 px per cm.
  await load([
    label("statictext", {
      x: 30,
      y: 50,
      staticText: "Hola  mundo\nsegunda",
      boxW: 2,
      boxH: 1,
      align: "center",
      fontSize: 12,
    }),
    label("statictext", { x: 30, y: 200, staticText: "", boxW: 2 }),
    label("statictext", {
      x: 30,
      y: 300,
      staticText: "Alto libre",
      boxW: 0,
      boxH: 0,
      fontSize: 10,
    }),
    label("image", {
      x: 300,
      y: 60,
      imgSrc: picture,
      boxW: 3,
      boxH: 0,
      imgFit: "cover",
      imgFlipH: true,
    }),
    label("image", { x: 300, y: 400, imgSrc: "" }),
    label("num", {
      x: 500,
      y: 500,
      rotation: 90,
      fontFamily: "Courier New",
      fontSize: 16,
      fontBold: true,
      fontItalic: true,
      color: "#ff0000",
    }),
  ]);
  await app.page.evaluate(() => {
    (document.getElementById("canvas-w") as HTMLInputElement).value = "105";
  });
  try {
    const out = await print({ from: "1", to: "1" });
    const perCm = (794 / 105) * 10;
    const [fixed, free, image, num] = out.pages[0].labels;
    assert.equal(
      out.pages[0].labels.length,
      4,
      "an empty fixed text and an image without picture print nothing",
    );
    assert.equal(fixed.text, "Hola  mundo\nsegunda");
    assert.deepEqual([fixed.left, fixed.top], [30, 50]);
    assert.ok(Math.abs(fixed.width - Math.round(2 * perCm)) <= 1, `width ${fixed.width}`);
    assert.ok(Math.abs(fixed.height - Math.round(1 * perCm)) <= 1, `height ${fixed.height}`);
    assert.equal(fixed.style.whiteSpace, "pre-wrap");
    assert.equal(fixed.style.textAlign, "center");
    assert.equal(fixed.style.overflow, "hidden");
    assert.equal(fixed.style.lineHeight, "12px");
    assert.ok(Math.abs(free.width - Math.round(5 * perCm)) <= 1, "width 5 cm when 0");
    assert.equal(free.height, 10, "height of its one line");
    assert.deepEqual([image.left, image.top], [300, 60]);
    assert.ok(Math.abs(image.width - Math.round(3 * perCm)) <= 1);
    assert.ok(Math.abs(image.height - Math.round(3 * perCm)) <= 1, "height 3 cm when 0");
    assert.equal(image.src, picture);
    assert.equal(image.style.objectFit, "cover");
    assert.equal(image.style.imgTransform, "matrix(-1, 0, 0, 1, 0, 0)");
    const turn = num.style.transform.match(/-?[\d.e-]+/g)!.map((v) => Math.round(Number(v)));
    assert.deepEqual(turn, [0, 1, -1, 0, 0, 0], "a quarter turn clockwise");
    assert.equal(num.style.transformOrigin, "0px 0px");
    assert.equal(num.style.fontFamily, '"Courier New"');
    assert.deepEqual(
      [
        num.style.fontSize,
        num.style.lineHeight,
        num.style.fontWeight,
        num.style.fontStyle,
        num.style.color,
      ],
      ["16px", "16px", "700", "italic", "rgb(255, 0, 0)"],
    );
    assert.equal(num.style.whiteSpace, "pre");
  } finally {
    await app.page.evaluate(() => {
      (document.getElementById("canvas-w") as HTMLInputElement).value = "210";
    });
  }
});

test("texts and styles from the design are printed literally and reach nothing outside", async () => {
  await load([
    label("text", { varData: '<img src="http://outside.invalid/a.png" onerror="alert(1)">&amp;' }),
    label("statictext", { y: 100, staticText: "</div><script>alert(2)</script>" }),
    label("num", {
      y: 200,
      prefix: "<b>",
      fontFamily: 'Arial"; background-image: url(http://outside.invalid/b.png); x: "',
      color: "red; background: url(http://outside.invalid/c.png)",
    }),
    label("image", { y: 300, imgSrc: "http://outside.invalid/d.png" }),
    label("barcode", {
      y: 400,
      bcMode: "static",
      bcStatic: '</svg></div><script>alert(3)</script><img src="http://outside.invalid/e.png">',
    }),
  ]);
  const out = await print({ from: "1", to: "1" });
  assert.deepEqual(texts(out.pages[0]), [
    '<img src="http://outside.invalid/a.png" onerror="alert(1)">&amp;',
    "</div><script>alert(2)</script>",
    "<b>001",
    '</svg></div><script>alert(3)</script><img src="http://outside.invalid/e.png">',
  ]);
  const inside = await out.popup.evaluate(() => ({
    scripts: document.scripts.length,
    images: document.images.length,
    bold: document.querySelectorAll("b").length,
  }));
  assert.deepEqual(inside, { scripts: 1, images: 0, bold: 0 });
  assert.deepEqual(out.outsideRequests, []);
});

test("barcodes and QR codes stand on white at their size; one that cannot be made is left out", async () => {
  await load([
    label("barcode", { x: 20, y: 20 }),
    label("barcode", { x: 20, y: 200, bcType: "EAN13", bcMode: "static", bcStatic: "ABC" }),
    label("qr", { x: 300, y: 20, qrSize: 120 }),
    label("num", { x: 300, y: 300 }),
  ]);
  const out = await print({ from: "3", to: "4" });
  for (const [n, page] of out.pages.entries()) {
    const [barcode, qr, num] = page.labels;
    assert.equal(page.labels.length, 3, "the EAN-13 of letters is left out");
    assert.equal(num.text, `00${n + 3}`);
    assert.deepEqual(
      [barcode.left, barcode.top, barcode.style.background],
      [20, 20, "rgb(255, 255, 255)"],
    );
    // A vector drawing at the renderer's own size, showing the sheet's value under the bars.
    assert.deepEqual([barcode.width, barcode.height], barcode.drawingSize);
    assert.ok(barcode.width > 50);
    assert.equal(barcode.text, `00${n + 3}`);
    assert.deepEqual([qr.left, qr.top, qr.width, qr.height], [300, 20, 120, 120]);
    assert.equal(qr.style.background, "rgb(255, 255, 255)");
  }
  const decoded = await out.popup.evaluate(() =>
    Array.from(
      document.querySelectorAll<HTMLImageElement>(".page img.sym[style*='120px']"),
      (img) => {
        const c = document.createElement("canvas");
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const ctx = c.getContext("2d")!;
        ctx.drawImage(img, 0, 0);
        const d = ctx.getImageData(0, 0, c.width, c.height);
        return { width: d.width, height: d.height, data: Array.from(d.data) };
      },
    ),
  );
  assert.deepEqual(
    decoded.map((p) => jsQR(new Uint8ClampedArray(p.data), p.width, p.height)?.data),
    ["Nro 003", "Nro 004"],
  );
});

test("the print function is called once, after every picture has loaded or failed", async () => {
  const big = await app.page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = c.height = 2500;
    const ctx = c.getContext("2d")!;
    for (let i = 0; i < 2500; i += 10) {
      ctx.fillStyle = `hsl(${i % 360}, 70%, 50%)`;
      ctx.fillRect(i, 0, 10, 2500);
    }
    return c.toDataURL("image/png");
  });
  await load(
    [
      label("image", { imgSrc: big }),
      label("image", { y: 300, imgSrc: "data:image/png;base64,AAAA" }),
      label("barcode", { y: 600 }),
      label("qr", { x: 400, y: 600 }),
    ],
    { bgDataURL: big },
  );
  const out = await print({ from: "1", to: "3" });
  // Nothing may call it a second time.
  await new Promise((resolve) => setTimeout(resolve, 600));
  const calls = await app.page.evaluate(() => (window as any).__printCalls);
  assert.equal(calls.length, 1);
  const [call] = calls;
  assert.equal(call.readyState, "complete");
  // Two picture labels, the background and the QR code on each page; the barcode is drawn in the page.
  assert.equal(call.images.length, 3 * 4);
  assert.ok(
    call.images.every((img: { complete: boolean }) => img.complete),
    JSON.stringify(call.images),
  );
  const broken = call.images.filter((img: { width: number }) => img.width === 0);
  assert.equal(broken.length, 3, "only the broken picture failed, on each page");
  // The large picture, background and picture label alike, is one shared address on every page.
  const large = call.images.filter((img: { width: number }) => img.width === 2500);
  assert.equal(large.length, 6);
  assert.equal(new Set(large.map((img: { src: string }) => img.src)).size, 1);
  assert.match(large[0].src, /^blob:/);
  assert.equal(out.pages.length, 3);
});

test("a print window without pictures prints too", async () => {
  await load([label("num")]);
  const out = await print({ from: "1", to: "2" });
  assert.equal(out.printCalls.length, 1);
  assert.deepEqual(out.printCalls[0].images, []);
});

test("when no window can be opened the user is told and nothing is printed", async () => {
  await load([label("num")]);
  await app.page.evaluate(() => {
    (window as any).__refuseWindows = true;
    (window as any).openPrintModal();
  });
  await setFields({ from: "1", to: "3" });
  await app.page.evaluate(() => (window as any).doPrint());
  assert.deepEqual((await app.alerts()).slice(-1), ["Permitir ventanas emergentes para imprimir."]);
  const state = await app.page.evaluate(() => ({
    overlayHidden: document.getElementById("loading")!.hidden,
    printCalls: (window as any).__printCalls.length,
  }));
  assert.deepEqual(state, { overlayHidden: true, printCalls: 0 });
});
