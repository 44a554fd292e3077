// The real window at the sizes people use: every toolbar control in view and reachable, form fields
// readable in the web view's own drawing, Escape closing each dialog, and the program's own prompt.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startSession } from "./lib/webdriver.mjs";
import { topLevelWindows, waitUntil } from "./lib/xdisplay.mjs";

// The pointer as a person moves it, through the X server: what the window's tool tips follow.
const moveTo = (x, y) => execFileSync("xdotool", ["mousemove", String(x), String(y)], { timeout: 20000 });
const clickHere = () => execFileSync("xdotool", ["click", "1"], { timeout: 20000 });

const SIZES = [
  [900, 600],
  [1280, 800],
  [1366, 768],
  [1920, 1080],
];

const ESCAPE = "\uE00C";

// Contrast of text on its ground as WCAG 2 computes it, from the computed styles in the page. A
// transparent ground is composited over the grounds behind it, up to the page's.
const CONTRAST_OF = `
  const parse = (text) => {
    const m = /rgba?\\(([^)]+)\\)/.exec(text);
    if (!m) return [0, 0, 0, 0];
    const p = m[1].split(/[ ,\\/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = (top, under) => {
    const a = top[3] + under[3] * (1 - top[3]);
    if (a === 0) return [0, 0, 0, 0];
    const mix = (i) => (top[i] * top[3] + under[i] * under[3] * (1 - top[3])) / a;
    return [mix(0), mix(1), mix(2), a];
  };
  const ground = (el) => {
    let colour = [0, 0, 0, 0];
    for (let node = el; node && colour[3] < 1; node = node.parentElement) {
      colour = over(colour, parse(getComputedStyle(node).backgroundColor));
    }
    return over(colour, [255, 255, 255, 1]);
  };
  const luminance = ([r, g, b]) => {
    const c = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b);
  };
  const contrast = (el) => {
    const bg = ground(el);
    const fg = over(parse(getComputedStyle(el).color), bg);
    const [hi, lo] = [luminance(fg), luminance(bg)].sort((a, b) => b - a);
    return (hi + 0.05) / (lo + 0.05);
  };
`;

describe("the main window at every size", () => {
  let session;
  const shots = process.env.VELUMO_E2E_SHOTS;
  before(async () => {
    session = await startSession();
    await session.waitForDesigner();
    if (shots) mkdirSync(shots, { recursive: true });
  });
  after(() => session?.quit());

  // The window at that size, once the page has taken it.
  const resizeWindow = async (width, height) => {
    await session.command("POST", "/window/rect", { width, height });
    await session.waitFor(
      () =>
        session.execute(
          `return innerWidth === ${width} && innerHeight === ${height};`,
        ),
      { what: `the page to take ${width} × ${height}` },
    );
  };

  const press = (key) =>
    session.command("POST", "/actions", {
      actions: [
        {
          type: "key",
          id: "keyboard",
          actions: [
            { type: "keyDown", value: key },
            { type: "keyUp", value: key },
          ],
        },
      ],
    });

  for (const [width, height] of SIZES) {
    test(`${width} × ${height}: every toolbar control lies in the window and answers at its centre`, async () => {
      await resizeWindow(width, height);
      // Fonts and layout settle before measuring.
      await session.settle(
        "document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => r(true))))",
      );
      const report = await session.execute(`
        const controls = [...document.querySelectorAll(
          "#toolbar button, #toolbar select, #toolbar input:not([type=file])")]
          .filter((el) => getComputedStyle(el).display !== "none" && el.getClientRects().length > 0);
        const misses = [];
        for (const el of controls) {
          const r = el.getBoundingClientRect();
          const x = r.left + r.width / 2, y = r.top + r.height / 2;
          const name = el.id || el.textContent.trim() || el.title;
          if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) {
            misses.push(name + " outside at " + Math.round(x) + "," + Math.round(y));
            continue;
          }
          const hit = document.elementFromPoint(x, y);
          if (hit !== el && !el.contains(hit)) {
            misses.push(name + " covered by " + (hit ? hit.tagName + "#" + hit.id : "nothing"));
          }
          // A field shows its whole value, up to its largest: the web view scrolls a value wider
          // than its box.
          if (el.tagName === "INPUT") {
            const shown = el.value;
            for (const value of [shown, el.max].filter(Boolean)) {
              el.value = value;
              if (el.scrollWidth > el.clientWidth) misses.push(name + " cuts " + value);
            }
            el.value = shown;
          }
        }
        const toolbar = document.getElementById("toolbar").getBoundingClientRect();
        return { count: controls.length, misses, toolbarBottom: toolbar.bottom,
                 scrolls: document.getElementById("toolbar-tools").scrollWidth >
                          document.getElementById("toolbar-tools").clientWidth };
      `);
      if (shots) {
        const png = await session.command("GET", "/screenshot");
        writeFileSync(
          join(shots, `main-${width}x${height}.png`),
          Buffer.from(png, "base64"),
        );
      }
      // The fixed controls of both rows: 8 project buttons, badge, 2 + 6 + 2 tools, preset, two
      // size fields and apply, zoom out, field and in, print and export.
      assert.ok(report.count >= 27, `only ${report.count} controls found`);
      assert.deepEqual(report.misses, []);
      assert.equal(
        report.scrolls,
        false,
        "no control may sit in a hidden overflow",
      );
      // The work area keeps most of the window.
      assert.ok(
        report.toolbarBottom < height / 3,
        `toolbar ends at ${report.toolbarBottom}`,
      );
    });
  }

  // The smallest window and the default one: at the smallest, a box may run below the window (its
  // backdrop scrolls) but never past its sides.
  for (const [width, height] of [SIZES[0], SIZES[1]])
    test(`${width} × ${height}: fields of the print, export and repeat dialogs are readable and inside their box`, async () => {
      await resizeWindow(width, height);
      // The dialogs need a label; a long run puts a long number in "Hasta hoja".
      await session.execute(`addLabel("num"); setLabelField(getProjectData().labels.at(-1).id, "to", 2500000);
      return null;`);
      const dialogs = [
        ["print-modal", "openPrintModal()", "closePrintModal()"],
        ["export-modal", "openExportModal()", "closeExportModal()"],
        ["repeat-modal", "openRepeatModal()", "closeRepeatModal()"],
      ];
      for (const [id, open, close] of dialogs) {
        await session.execute(`${open}; return null;`);
        const shown = await session.execute(`${CONTRAST_OF}
        const box = document.querySelector("#${id} .dlg-box").getBoundingClientRect();
        if (box.width === 0) return null;
        const sides = box.left >= 0 && box.right <= innerWidth;
        const fields = [...document.querySelectorAll("#${id} input, #${id} select, #${id} option")].map((el) => {
          const r = (el.tagName === "OPTION" ? el.parentElement : el).getBoundingClientRect();
          return {
            field: el.id || el.parentElement.id + ":" + el.value,
            kind: el.tagName === "INPUT" ? el.type : el.tagName.toLowerCase(),
            contrast: Math.round(contrast(el) * 100) / 100,
            inside: r.width > 0 && r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom,
          };
        });
        // Each button of the dialog, scrolled into view as far as the dialog scrolls, answers at
        // its centre: nothing of the window (the first start's cookie notice) lies over it.
        const covered = [...document.querySelectorAll("#${id} .dlg-actions button")]
          .filter((b) => b.getClientRects().length > 0)
          .filter((b) => {
            b.scrollIntoView({ block: "nearest" });
            const r = b.getBoundingClientRect();
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return hit !== b && !b.contains(hit);
          })
          .map((b) => b.textContent.trim());
        const captions = [...document.querySelectorAll("#${id} .dlg-caption")]
          .filter((el) => el.getClientRects().length > 0)
          .map((el) => ({ caption: el.textContent.trim(), contrast: Math.round(contrast(el) * 100) / 100 }));
        return { sides, fields, covered, captions };`);
        if (shots) {
          await session.settle(
            "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))",
          );
          const png = await session.command("GET", "/screenshot");
          writeFileSync(
            join(shots, `${id}-${width}x${height}.png`),
            Buffer.from(png, "base64"),
          );
        }
        await session.execute(`${close}; return null;`);
        assert.ok(shown, `${id} did not open`);
        assert.ok(shown.sides, `${id} runs past the window's sides`);
        assert.deepEqual(shown.covered, [], `${id}: buttons out of reach`);
        const { fields } = shown;
        const kinds = new Set(fields.map((f) => f.kind));
        for (const kind of ["number", "select", "option"])
          assert.ok(kinds.has(kind), `${id}: no ${kind}`);
        assert.ok(shown.captions.length > 0, `${id}: no captions`);
        for (const c of shown.captions)
          assert.ok(c.contrast >= 4.5, `${id} «${c.caption}»: contrast ${c.contrast}`);
        for (const f of fields) {
          assert.ok(
            f.contrast >= 4.5,
            `${id} ${f.field}: contrast ${f.contrast}`,
          );
          if (f.kind !== "option")
            assert.ok(f.inside, `${id} ${f.field} sticks out of its box`);
        }
      }
    });

  test("the captions of the panel's fields and of the toolbar read at 4.5:1 or more", async () => {
    const captions = await session.execute(`${CONTRAST_OF}
      addLabel("barcode");
      return [...document.querySelectorAll(".prop-caption, .prop-note, .tb-caption, .tb-unit, .props-title")]
        .filter((el) => el.getClientRects().length > 0)
        .map((el) => [el.textContent.trim(), Math.round(contrast(el) * 100) / 100]);`);
    assert.ok(captions.length > 10, JSON.stringify(captions));
    for (const [caption, ratio] of captions)
      assert.ok(ratio >= 4.5, `«${caption}»: contrast ${ratio}`);
  });

  test("a tool tip shows on its button and is gone once the button is pressed, also over its dialog", async () => {
    await session.command("POST", "/window/rect", { x: 0, y: 0, width: 1280, height: 800 });
    await session.execute(`addLabel("num"); return null;`);
    const main = topLevelWindows()
      .filter((w) => w.title === "Velumo Desktop")
      .sort((a, b) => b.width * b.height - a.width * a.height)[0];
    // The tool tip is a small window of the program's own, shown over the main one.
    const tips = () =>
      topLevelWindows().filter(
        (w) => w.id !== main.id && w.width > 40 && w.height > 10 && w.height < 120 && w.width < 600,
      );
    const centre = async (selector) => {
      const [x, y] = await session.execute(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect();
         return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
        [selector],
      );
      return [main.x + x, main.y + y];
    };
    // The line and rectangle buttons have their tips too.
    const away = await centre("#bg-canvas");
    for (const button of ["#btn-add-line", "#btn-add-rect", 'button[onclick="openPrintModal()"]']) {
      moveTo(...away);
      await waitUntil(() => tips().length === 0, { what: "no tip over the page" });
      moveTo(...(await centre(button)));
      await waitUntil(() => tips().length === 1, { what: `the tip of ${button}` });
    }
    clickHere();
    const [fx, fy] = await centre("#p-to");
    moveTo(fx, fy);
    await new Promise((done) => setTimeout(done, 2000));
    assert.deepEqual(tips(), [], "a tip stayed over the print dialog");
    await session.execute("closePrintModal(); return null;");
  });

  test("every symbol of the interface is drawn by a font, none as a missing-glyph box", async () => {
    // Each symbol of the page's texts and tooltips (dialogs included) is drawn in the page's own
    // font and compared with a code point no font has: a symbol no font holds comes out as that
    // same box, or as nothing at all.
    const missing = await session.execute(`
      const texts = [document.body.textContent,
        ...[...document.querySelectorAll("[title]")].map((el) => el.title)];
      const symbols = new Set();
      const graphemes = new Intl.Segmenter("es", { granularity: "grapheme" });
      for (const text of texts)
        for (const { segment } of graphemes.segment(text))
          if (/[^\\x00-\\x7f]/.test(segment) && /[\\p{So}\\p{Sm}\\p{Extended_Pictographic}]/u.test(segment))
            symbols.add(segment);
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 48;
      const ctx = canvas.getContext("2d", { willReadFrequently: true });
      ctx.font = "32px " + getComputedStyle(document.body).fontFamily;
      ctx.textBaseline = "top";
      const drawn = (text) => {
        ctx.clearRect(0, 0, 48, 48);
        ctx.fillStyle = "#000";
        ctx.fillText(text, 4, 4);
        return ctx.getImageData(0, 0, 48, 48).data.join(",");
      };
      const box = drawn("\\u{10FFFD}");
      const blank = (ctx.clearRect(0, 0, 48, 48), ctx.getImageData(0, 0, 48, 48).data.join(","));
      return { count: symbols.size,
               missing: [...symbols].filter((s) => { const d = drawn(s); return d === box || d === blank; }) };`);
    // The toolbar alone shows more than ten: printer, folder, floppy, the grid of the repeat…
    assert.ok(missing.count >= 10, `only ${missing.count} symbols found`);
    assert.deepEqual(missing.missing, []);
  });

  test("Escape closes each dialog as its Cancelar would", async () => {
    const id = await session.execute(
      `addLabel("text"); return getProjectData().labels.at(-1).id;`,
    );
    const dialogs = [
      ["print-modal", "openPrintModal()"],
      ["export-modal", "openExportModal()"],
      ["repeat-modal", "openRepeatModal()"],
      ["csv-modal", `openImportCSVForLabel(${id})`],
      ["templates-modal", "openTemplatesModal()"],
      ["template-wizard-modal", "openTemplateWizard('factura')"],
      ["projects-modal", "openProjectsModal()"],
      // The label added above is in no file: a new project asks about it first, in the program's
      // own question, which Escape answers as its Cancelar.
      ["velumo-ask", "newProject()"],
      [
        "new-project-modal",
        `newProject(); setTimeout(() => [...document.querySelectorAll("#velumo-ask button")]
          .find((b) => b.textContent === "No guardar").click(), 100)`,
      ],
      ["save-as-modal", "saveProjectAs()"],
      ["cookie-settings-modal", "openCookieSettings()"],
    ];
    const shown = (dialog) =>
      session.execute(`const el = document.getElementById(${JSON.stringify(dialog)});
        return !!el && el.getClientRects().length > 0;`);
    for (const [dialog, open] of dialogs) {
      await session.execute(`${open}; return null;`);
      await session.waitFor(() => shown(dialog), {
        what: `${dialog} to open`,
        timeoutMs: 3000,
      });
      await press(ESCAPE);
      await session.waitFor(async () => !(await shown(dialog)), {
        what: `${dialog} to close`,
        timeoutMs: 3000,
      });
    }
    // A wait on the network that may be ended: Escape ends it as its Cancelar does.
    await session.execute(`window.__waitEnded = false;
      document.getElementById("loading").hidden = false;
      const cancel = document.getElementById("loading-cancel");
      cancel.hidden = false;
      cancel.onclick = () => { window.__waitEnded = true; };
      return null;`);
    await press(ESCAPE);
    assert.equal(await session.execute("return window.__waitEnded;"), true);
    await session.execute("hideLoading(); return null;");
    // Two dialogs at once: Escape closes the one on top first.
    await session.execute(
      "openTemplatesModal(); openTemplateWizard('recibo'); return null;",
    );
    await press(ESCAPE);
    assert.equal(await shown("template-wizard-modal"), false);
    assert.equal(await shown("templates-modal"), true);
    await press(ESCAPE);
    assert.equal(await shown("templates-modal"), false);
  });

  test("the project-name prompt is the program's own, titled Velumo Desktop, and Escape cancels it", async () => {
    // The name is asked for where no save dialog will ask: a design with a file but no name.
    const file = join(session.folders.root, "sin-nombre.vlmox");
    writeFileSync(
      file,
      JSON.stringify({
        v: 2,
        name: "Sin título",
        labels: [],
        canvasW: 794,
        canvasH: 1123,
        bgDataURL: null,
        ts: 1,
      }),
    );
    await session.execute(`loadDesktopFile(${JSON.stringify(file)}, "x"); return null;`);
    // The label added earlier is in no file: it is let go first.
    await session.waitFor(
      () =>
        session.execute(`const b = [...document.querySelectorAll("#velumo-ask button")]
          .find((b) => b.textContent === "No guardar");
          if (b) b.click();
          return currentFilePath === ${JSON.stringify(file)};`),
      { what: "the file to open" },
    );
    await session.execute("saveProjectLocal(); return null;");
    await session.waitFor(
      () =>
        session.execute(
          "const el = document.getElementById('velumo-ask'); return !!el && !el.hidden;",
        ),
      {
        what: "the prompt",
      },
    );
    const prompt = await session.execute(`return {
      title: document.getElementById("velumo-ask-title").textContent,
      message: document.getElementById("velumo-ask-message").textContent,
      focused: document.activeElement && document.activeElement.id,
    };`);
    assert.deepEqual(prompt, {
      title: "Velumo Desktop",
      message: "Ponele un nombre al proyecto antes de guardar:",
      focused: "velumo-ask-text",
    });
    if (shots) {
      const png = await session.command("GET", "/screenshot");
      writeFileSync(join(shots, "prompt.png"), Buffer.from(png, "base64"));
    }
    await press(ESCAPE);
    assert.equal(
      await session.execute(
        "return document.getElementById('velumo-ask').hidden;",
      ),
      true,
    );
    // Declined: nothing was saved.
    assert.equal(
      JSON.parse(readFileSync(file, "utf8")).name,
      "Sin título",
    );
  });
});
