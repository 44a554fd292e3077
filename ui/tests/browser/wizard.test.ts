// The template wizard in the page: opening afresh, steps, logo by file and by drop, applying, and the
// file of the design it replaces left alone.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { openApp as openHarnessApp, shutdown, type OpenOptions } from "./harness.ts";

after(shutdown);

/** The machine may be busy with other work: waits are bounded generously, never by timing. */
async function openApp(options: OpenOptions = {}) {
  const app = await openHarnessApp(options);
  app.page.setDefaultTimeout(120_000);
  await app.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  return app;
}

const PNG_1PX =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const PNG_DATA_URL = "data:image/png;base64," + PNG_1PX;

const run = (page: Page, expression: string) => page.evaluate(expression);

function labels(page: Page): Promise<Record<string, unknown>[]> {
  return page.evaluate(() => (window as any).getProjectData().labels);
}

/** Opens the wizard the way the user does: the gallery, then a card. */
async function openWizard(page: Page, id: string): Promise<void> {
  await page.getByRole("button", { name: "📋 Plantillas" }).click();
  await page.locator(`.tpl-card[data-template-id="${id}"]`).click();
  await page.locator("#template-wizard-modal").waitFor({ state: "visible" });
}

/** Step 1 → 2 → 3 with the main button. */
async function toStep3(page: Page): Promise<void> {
  await page.locator("#wz-btn-next").click();
  await page.locator("#wz-btn-next").click();
  await page.locator("#wz-content-3").waitFor({ state: "visible" });
}

/** Drops a file on the logo zone as the browser would deliver it. */
function dropFile(page: Page, name: string, type: string, base64: string) {
  return page.evaluate(
    ({ name, type, base64 }) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], name, { type }));
      const zone = document.getElementById("wz-logo-drop")!;
      zone.dispatchEvent(
        new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }),
      );
      return zone.dispatchEvent(
        new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }),
      );
    },
    { name, type, base64 },
  );
}

function stepper(page: Page) {
  return page.evaluate(() => {
    const style = (id: string) => {
      const s = getComputedStyle(document.getElementById(id)!);
      return [s.backgroundColor, s.color, s.borderTopWidth].join(" ");
    };
    const visible = (id: string) => !!document.getElementById(id)?.checkVisibility();
    return {
      dots: [1, 2, 3].map((n) => style("wz-dot-" + n)),
      lines: [1, 2].map(
        (n) => getComputedStyle(document.getElementById("wz-line-" + n)!).backgroundColor,
      ),
      contents: [1, 2, 3].filter((n) => visible("wz-content-" + n)),
      back: visible("wz-btn-back"),
      skip: visible("wz-btn-skip"),
      next: document.getElementById("wz-btn-next")!.textContent,
    };
  });
}

const GREEN = "rgb(34, 197, 94)";
const BORDER = "rgb(42, 48, 80)";
const DONE = `${GREEN} rgb(255, 255, 255) 0px`;
const CURRENT = "rgb(47, 124, 246) rgb(255, 255, 255) 0px";
const LATER = "rgb(30, 35, 51) rgb(98, 114, 164) 1px";

test("the wizard opens afresh for its template and steps back and forth", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await openWizard(page, "recibo");
    assert.equal(await page.locator("#wz-title").textContent(), "Configurar: Recibo");
    await page.locator("#wz-nombre").fill("Imprenta Sur");
    await page.locator("#wz-btn-next").click();
    await page.locator("#wz-logo-input").setInputFiles({
      name: "logo.png",
      mimeType: "image/png",
      buffer: Buffer.from(PNG_1PX, "base64"),
    });
    await page.locator("#wz-logo-clear").waitFor({ state: "visible" });
    await page.locator("#wz-btn-next").click();
    await page.locator("#wz-prefix").fill("X-");
    await page.locator("#wz-from").fill("5");
    // Closing with ✕ changes nothing; the next opening remembers nothing.
    await page.locator("#template-wizard-modal .dlg-close").click();
    assert.deepEqual(await labels(page), []);

    await openWizard(page, "factura");
    assert.equal(await page.locator("#wz-title").textContent(), "Configurar: Factura");
    const fields = await page.evaluate(() =>
      [
        "wz-nombre",
        "wz-dir",
        "wz-nif",
        "wz-tel",
        "wz-web",
        "wz-banco",
        "wz-from",
        "wz-to",
        "wz-prefix",
        "wz-digits",
      ].map((id) => (document.getElementById(id) as HTMLInputElement).value),
    );
    assert.deepEqual(fields, ["", "", "", "", "", "", "1", "100", "FAC-", "6"]);
    assert.equal(await run(page, "_wizardLogoDataURL"), null);

    const steps = [
      {
        dots: [CURRENT, LATER, LATER],
        lines: [BORDER, BORDER],
        contents: [1],
        back: false,
        skip: false,
        next: "Siguiente →",
      },
      {
        dots: [DONE, CURRENT, LATER],
        lines: [GREEN, BORDER],
        contents: [2],
        back: true,
        skip: true,
        next: "Siguiente →",
      },
      {
        dots: [DONE, DONE, CURRENT],
        lines: [GREEN, GREEN],
        contents: [3],
        back: true,
        skip: false,
        next: "✓ Aplicar plantilla",
      },
    ];
    assert.deepEqual(await stepper(page), steps[0]);
    await page.locator("#wz-dir").fill("Calle 1");
    await page.locator("#wz-btn-next").click();
    assert.deepEqual(await stepper(page), steps[1]);
    assert.equal(await page.locator("#wz-logo-placeholder").isVisible(), true);
    assert.equal(await page.locator("#wz-logo-clear").isVisible(), false);
    await page.locator("#wz-btn-skip").click();
    assert.deepEqual(await stepper(page), steps[2]);
    assert.equal(await page.locator("#wz-num-preview").textContent(), "FAC-000001");
    await page.locator("#wz-btn-back").click();
    await page.locator("#wz-btn-back").click();
    assert.deepEqual(await stepper(page), steps[0]);
    await run(page, "wizardBack()");
    assert.equal(await run(page, "_wizardStep"), 1);
    // Field contents stay while moving between steps.
    assert.equal(await page.locator("#wz-dir").inputValue(), "Calle 1");
    assert.deepEqual(await labels(page), []);
  } finally {
    await app.close();
  }
});

test("applying with every field empty gives one numbering label; blank fields read as fall-backs", async () => {
  // [from, to, digits, company text] as typed → from, to, digits of the label.
  const cases: [string, string, string, string, number, number, number][] = [
    ["", "", "", "", 1, 100, 6],
    ["0", "0", "0", "   ", 1, 100, 6],
    ["abc", "250", "3", "\t  ", 1, 250, 3],
    ["-4", "12", "2.7", " ", -4, 12, 2],
  ];
  // Each template replaces a design no file holds: letting it go is asked first.
  const app = await openApp({ choiceAnswers: Array(cases.length).fill("No guardar") });
  const { page } = app;
  try {
    await run(page, `addLabel("qr"); addLabel("text")`);
    // Every text the info field shows, in order, however quickly the next one follows.
    await page.evaluate(() => {
      const info = document.getElementById("st-info")!;
      const seen: string[] = ((window as any).__infos = []);
      new MutationObserver(() => seen.push(info.textContent ?? "")).observe(info, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    for (const [from, to, digits, blank, expFrom, expTo, expDigits] of cases) {
      await openWizard(page, "albaran");
      for (const id of ["wz-nombre", "wz-dir", "wz-nif", "wz-tel", "wz-web", "wz-banco"]) {
        await page.locator("#" + id).fill(blank);
      }
      await toStep3(page);
      // Number fields hold what the browser keeps of the typed text ("abc" is kept as empty).
      await page.evaluate(
        ([from, to, digits]) => {
          const set = (id: string, v: string) =>
            ((document.getElementById(id) as HTMLInputElement).value = v);
          set("wz-from", from);
          set("wz-to", to);
          set("wz-digits", digits);
        },
        [from, to, digits],
      );
      await page.locator("#wz-btn-next").click();
      assert.equal(await page.locator("#template-wizard-modal").isVisible(), false);
      // The background belongs to the design its checkpoint keeps: let it arrive.
      await page.waitForFunction(() => (window as any).getProjectData().bgDataURL !== null);
      const got = await labels(page);
      assert.equal(got.length, 1, from);
      const { id, type, name, prefix } = got[0];
      assert.deepEqual(
        { id, type, name, prefix, from: got[0].from, to: got[0].to, digits: got[0].digits },
        {
          id: 1,
          type: "num",
          name: "Numeración",
          prefix: "ALB-",
          from: expFrom,
          to: expTo,
          digits: expDigits,
        },
        from,
      );
    }
    const screen = await page.evaluate(() => ({
      canvasW: (window as any).getProjectData().canvasW,
      canvasH: (window as any).getProjectData().canvasH,
      fields: [
        (document.getElementById("canvas-w") as HTMLInputElement).value,
        (document.getElementById("canvas-h") as HTMLInputElement).value,
      ],
      sel: document.getElementById("st-sel")!.textContent,
      selected: document.querySelector("#lbl-1.selected") !== null,
      empty: document.getElementById("empty-state")!.hidden,
      name: (window as any).currentProjectName,
    }));
    assert.deepEqual(screen, {
      canvasW: 794,
      canvasH: 1123,
      fields: ["210", "297"],
      sel: "Numeración",
      selected: true,
      empty: true,
      name: "Sin título",
    });
    await page.waitForFunction(() => (window as any).getProjectData().bgDataURL !== null);
    await page.waitForFunction(() => (window as any).__infos.at(-1) === "Velumo listo");
    assert.deepEqual(((await run(page, "__infos")) as string[]).slice(-2), [
      'Plantilla "Albarán" configurada',
      "Velumo listo",
    ]);

    // Undo brings back the design the last application replaced, then the one before the first.
    await run(page, "undo()");
    assert.deepEqual(
      (await labels(page)).map((lb) => [lb.type, lb.from, lb.to, lb.digits]),
      [["num", 1, 250, 3]],
    );
    // The first two applications gave the same design, which is one checkpoint.
    await run(page, "undo()");
    assert.deepEqual(
      (await labels(page)).map((lb) => [lb.type, lb.from, lb.to, lb.digits]),
      [["num", 1, 100, 6]],
    );
    await run(page, "undo()");
    assert.deepEqual(
      (await labels(page)).map((lb) => lb.type),
      ["qr", "text"],
    );
  } finally {
    await app.close();
  }
});

test('a logo chosen before "Saltar este paso" is placed; a dropped text file is ignored', async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await openWizard(page, "proforma");
    await page.locator("#wz-nombre").fill("  Imprenta Sur  ");
    await page.locator("#wz-banco").fill("ES12");
    await page.locator("#wz-btn-next").click();

    // Dropping a text file on an empty zone does nothing.
    assert.equal(await dropFile(page, "notas.txt", "text/plain", btoa("hola")), false);
    assert.equal(await run(page, "_wizardLogoDataURL"), null);
    assert.equal(await page.locator("#wz-logo-placeholder").isVisible(), true);

    // A dropped picture is taken; a text file dropped after it leaves it in place.
    await dropFile(page, "logo.png", "image/png", PNG_1PX);
    await page.locator("#wz-logo-clear").waitFor({ state: "visible" });
    assert.equal(await page.locator("#wz-logo-placeholder").isVisible(), false);
    assert.equal(await page.locator("#wz-logo-img").getAttribute("src"), PNG_DATA_URL);
    await dropFile(page, "notas.txt", "text/plain", btoa("hola"));
    assert.equal(await run(page, "_wizardLogoDataURL"), PNG_DATA_URL);

    // Clearing forgets it; choosing a file brings one back.
    await page.locator("#wz-logo-clear").click();
    assert.equal(await run(page, "_wizardLogoDataURL"), null);
    assert.equal(await page.locator("#wz-logo-placeholder").isVisible(), true);
    assert.equal(await page.locator("#wz-logo-clear").isVisible(), false);
    await page.locator("#wz-logo-input").setInputFiles({
      name: "logo.png",
      mimeType: "image/png",
      buffer: Buffer.from(PNG_1PX, "base64"),
    });
    await page.locator("#wz-logo-clear").waitFor({ state: "visible" });

    await page.locator("#wz-btn-skip").click();
    await page.locator("#wz-btn-next").click();
    const got = await labels(page);
    assert.deepEqual(
      got.map((lb) => [lb.id, lb.type, lb.name, lb.x, lb.y, lb.staticText]),
      [
        [1, "num", "Numeración", 60, 294, ""],
        [2, "image", "Logo", 430, 90, ""],
        [3, "statictext", "Empresa", 48, 127, "Imprenta Sur"],
        [4, "statictext", "Banco", 430, 223, "ES12"],
      ],
    );
    assert.equal(got[1].imgSrc, PNG_DATA_URL);
    // Drawn once the picture has been decoded.
    await page.waitForSelector("#lbl-2 svg image");
  } finally {
    await app.close();
  }
});

test("the preview pads the start as typed and follows the start, prefix and digits fields", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await openWizard(page, "factura");
    await toStep3(page);
    const preview = () => page.locator("#wz-num-preview").textContent();
    const cases: [string, string, string, string][] = [
      ["7", "FAC-", "6", "FAC-000007"],
      ["0042", "FAC-", "3", "FAC-0042"],
      ["0042", "FAC-", "6", "FAC-000042"],
      ["", "N.º ", "4", "N.º 0001"],
      ["123", "", "0", "000123"],
    ];
    for (const [from, prefix, digits, expected] of cases) {
      await page.locator("#wz-from").fill(from);
      await page.locator("#wz-prefix").fill(prefix);
      await page.locator("#wz-digits").fill(digits);
      assert.equal(await preview(), expected, `${from}|${prefix}|${digits}`);
    }
    // The end number is not part of the preview.
    await page.locator("#wz-to").fill("99999999");
    assert.equal(await preview(), "000123");
  } finally {
    await app.close();
  }
});

test("a template over a design with a file leaves the file alone and is undone whole", async () => {
  const FILE = "/home/ana/proyectos/Rifa.vlmox";
  const stored = JSON.stringify({
    v: 2,
    name: "Rifa",
    labels: [{ id: 1, type: "text", name: "Vieja", x: 5, y: 5, varData: "a\nb" }],
    canvasW: 500,
    canvasH: 400,
    bgDataURL: PNG_DATA_URL,
    ts: 1,
  });
  const app = await openApp({
    host: {
      get_hardware_id: () => "0123456789abcdef0123456789abcdef",
      project_open_file: () => stored,
      project_save_file: () => null,
      api_request: () => ({ status: 503, body: { error: "Sin servicio" } }),
    },
  });
  const { page } = app;
  const writes = () => app.calls.filter((c) => c.command === "project_save_file");
  try {
    await run(page, `loadDesktopFile(${JSON.stringify(FILE)}, "Rifa")`);
    // A change made just before the template belongs to the file: it is written, and only it.
    await run(page, `setLabelField(1, "name", "Cambiada")`);
    await openWizard(page, "factura");
    await page.locator("#wz-tel").fill("555-0100");
    await toStep3(page);
    await page.locator("#wz-from").fill("300");
    await page.locator("#wz-btn-next").click();

    await page.waitForFunction(() => (window as any).getProjectData().bgDataURL !== null);
    await page.waitForFunction(
      (first) => (window as any).getProjectData().bgDataURL !== first,
      PNG_DATA_URL,
    );
    await page.waitForTimeout(2500);
    // Whatever reached the file is the file's own design with its last change, never the template.
    const written = writes().map((c) => ({
      path: c.args.path,
      record: JSON.parse(String(c.args.content)),
    }));
    assert.ok(written.length >= 1, "the pending change of the file's own design was not written");
    for (const { path, record } of written) {
      assert.equal(path, FILE);
      assert.deepEqual(
        record.labels.map((lb: any) => lb.name),
        ["Cambiada"],
      );
      assert.equal(record.bgDataURL, PNG_DATA_URL);
    }
    const writtenBeforeUndo = written.length;

    // The result is a new project without a file.
    assert.equal(await run(page, "currentFilePath"), null);
    assert.equal(await run(page, "currentProjectName"), "Sin título");
    assert.equal(await page.locator("#st-project-badge").textContent(), "📄 Sin título");
    assert.deepEqual(
      ((await labels(page)) as any[]).map((lb) => [lb.type, lb.name, lb.from, lb.prefix]),
      [
        ["num", "Numeración", 300, "FAC-"],
        ["statictext", "Teléfono", 1, ""],
      ],
    );

    // Undo gives back the whole design: labels, page size and background.
    await run(page, "undo()");
    const back = await page.evaluate(() => {
      const w = window as any;
      const rec = w.getProjectData();
      return {
        labels: rec.labels.map((lb: any) => lb.name),
        page: [rec.canvasW, rec.canvasH],
        background: rec.bgDataURL,
        fields: [
          (document.getElementById("canvas-w") as HTMLInputElement).value,
          (document.getElementById("canvas-h") as HTMLInputElement).value,
        ],
      };
    });
    assert.deepEqual(back, {
      labels: ["Cambiada"],
      page: [500, 400],
      background: PNG_DATA_URL,
      fields: ["132", "106"],
    });
    // Redo puts the template back, background included.
    await run(page, "redo()");
    const again = await page.evaluate(() => (window as any).getProjectData());
    assert.deepEqual([again.canvasW, again.canvasH], [794, 1123]);
    assert.notEqual(again.bgDataURL, PNG_DATA_URL);
    assert.match(again.bgDataURL, /^data:image\/png;base64,/);
    await page.waitForTimeout(2000);
    assert.equal(
      writes().length,
      writtenBeforeUndo,
      "nothing more reaches the file the design came from",
    );
  } finally {
    await app.close();
  }
});
