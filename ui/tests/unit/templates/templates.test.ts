// The template records and the four backgrounds generated from the one shared drawing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { TEMPLATES, findTemplate } from "../../../src/templates/templates.ts";

// The generator reads its drawing beside itself, so it is loaded from its own folder, not bundled
// in; it is found by walking up from wherever the compiled test runs.
function generatorUrl(): string {
  let dir = new URL(".", import.meta.url);
  for (let depth = 0; depth < 8; depth++) {
    const candidate = new URL("build/templates.mjs", dir);
    if (existsSync(candidate)) return candidate.href;
    dir = new URL("..", dir);
  }
  throw new Error("build/templates.mjs not found above " + import.meta.url);
}
const generator: typeof import("../../../build/templates.mjs") = await import(generatorUrl());
const { default: generateTemplates, TEMPLATE_TEXTS, readDrawing, templateSvg } = generator;

test("the gallery lists the four A4 templates in order, each with its background and prefix", () => {
  assert.deepEqual(
    TEMPLATES.map((t) => [t.id, t.name, t.subtitle, t.bg, t.canvasW, t.canvasH]),
    [
      ["recibo", "Recibo", "Comprobante de pago", "/templates/recibo.svg", 210, 297],
      ["albaran", "Albarán", "Nota de entrega", "/templates/albaran.svg", 210, 297],
      ["factura", "Factura", "Factura comercial", "/templates/factura.svg", 210, 297],
      ["proforma", "Proforma", "Factura proforma", "/templates/proforma.svg", 210, 297],
    ],
  );
  assert.deepEqual(
    TEMPLATES.map((t) => t.wizardPositions.num?.prefix),
    ["REC-", "ALB-", "FAC-", "PRO-"],
  );
});

test("wizard positions are shared by all templates except the number prefix", () => {
  const withoutPrefix = TEMPLATES.map((t) => ({
    ...t.wizardPositions,
    num: { ...t.wizardPositions.num, prefix: undefined },
  }));
  for (const positions of withoutPrefix.slice(1)) assert.deepEqual(positions, withoutPrefix[0]);
  const p = TEMPLATES[2].wizardPositions;
  assert.deepEqual(p.num, {
    x: 60,
    y: 294,
    fontSize: 18,
    fontBold: true,
    color: "#1a56db",
    prefix: "FAC-",
    digits: 6,
  });
  assert.deepEqual(p.logo, { x: 430, y: 90, boxW: 8.4, boxH: 2.4 });
  assert.deepEqual(
    (["nombre", "dir", "nif", "tel", "web", "banco"] as const).map((k) => [
      p[k]?.x,
      p[k]?.y,
      p[k]?.fontBold,
      p[k]?.boxW,
    ]),
    [
      [48, 127, true, 9],
      [48, 155, false, 9],
      [48, 183, false, 9],
      [48, 211, false, 9],
      [430, 196, false, 8.4],
      [430, 223, false, 8.4],
    ],
  );
});

test("findTemplate knows the four ids and nothing else", () => {
  assert.equal(findTemplate("albaran")?.name, "Albarán");
  for (const id of ["", "Factura", "toString", "__proto__", undefined, 3]) {
    assert.equal(findTemplate(id), undefined, String(id));
  }
});

test("the generator writes one background per template, differing only in the three texts", async () => {
  const out = mkdtempSync(join(tmpdir(), "velumo-templates-"));
  try {
    await generateTemplates({ outDir: out });
    const files = readdirSync(join(out, "templates")).sort();
    assert.deepEqual(files, TEMPLATES.map((t) => t.bg.replace("/templates/", "")).sort());

    const drawing = readDrawing();
    for (const t of TEMPLATES) {
      const svg = readFileSync(join(out, "templates", `${t.id}.svg`), "utf8");
      const texts = TEMPLATE_TEXTS[t.id];
      assert.ok(texts, t.id);
      // Putting the markers back must give the shared drawing exactly: nothing else differs.
      const reopened = svg
        .replace(`>${texts.title}<`, ">{{title}}<")
        .replace(`>${texts.subtitle}<`, ">{{subtitle}}<")
        .replace(`>${texts.numberCaption}<`, ">{{numberCaption}}<");
      assert.equal(reopened, drawing, t.id);
      assert.match(svg, /<svg [^>]*width="2480" height="3508" viewBox="0 0 794 1123"/);
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});

test("the per-template texts are the documents' own", () => {
  assert.deepEqual(TEMPLATE_TEXTS, {
    recibo: { title: "RECIBO", subtitle: "Comprobante de pago", numberCaption: "Nº RECIBO" },
    albaran: {
      title: "ALBARÁN",
      subtitle: "Nota de entrega / despacho",
      numberCaption: "Nº ALBARÁN",
    },
    factura: { title: "FACTURA", subtitle: "Factura comercial", numberCaption: "Nº FACTURA" },
    proforma: { title: "PROFORMA", subtitle: "Factura proforma", numberCaption: "Nº PROFORMA" },
  });
});

test("texts are written as XML text and a drawing with a missing or repeated slot is refused", () => {
  const drawing = "<t>{{title}}</t><t>{{subtitle}}</t><t>{{numberCaption}}</t>";
  assert.equal(
    templateSvg(drawing, { title: "A & B", subtitle: "<x>", numberCaption: "$&" }),
    "<t>A &#38; B</t><t>&#60;x&#62;</t><t>$&#38;</t>",
  );
  const texts = { title: "T", subtitle: "S", numberCaption: "N" };
  assert.throws(() => templateSvg(drawing + "{{title}}", texts), /\{\{title\}\} exactly once/);
  assert.throws(() => templateSvg("<t>{{title}}</t>", texts), /\{\{subtitle\}\} exactly once/);
});
