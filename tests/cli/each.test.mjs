// --each: one output per data row in one run, each named from a column and written whole, the labels
// named like the file's columns taking the row's values; a row that fails is named, the others are
// still written, and the run ends with a failure status.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { runProgram, scratchFolder, writeProject } from "./lib.mjs";

/** An order slip: the order's QR code and its client's name, one sheet per order. */
const slip = {
  v: 2,
  name: "Pedido",
  canvasW: 400,
  canvasH: 300,
  bgDataURL: null,
  ts: 0,
  labels: [
    {
      id: 1,
      type: "text",
      name: "Cliente",
      x: 20,
      y: 20,
      fontSize: 24,
      fontFamily: "DejaVu Sans",
      varData: "",
    },
    {
      id: 2,
      type: "qr",
      name: "Pedido",
      x: 200,
      y: 80,
      qrSize: 180,
      varData: "",
    },
  ],
};

const pdfText = (pdf) =>
  execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).trim();

function qrIn(pdf, folder) {
  const base = join(folder, "pagina");
  execFileSync("pdftoppm", ["-png", "-r", "150", "-singlefile", pdf, base]);
  return execFileSync("zbarimg", ["-q", `${base}.png`], {
    encoding: "utf8",
  }).trim();
}

describe("velumo-desktop export --each", () => {
  const dir = scratchFolder("velumo-each-");
  const project = writeProject(dir, slip, "pedido.vlmox");

  test("three rows give three files, named from the column and filled from their row", async () => {
    const orders = join(dir, "pedidos.csv");
    writeFileSync(
      orders,
      "Pedido;Cliente\nA-101;Ana Gómez\nA-102;Beto Ruiz\nA-103;Caro Paz\n",
    );
    const out = join(dir, "tres");
    mkdirSync(out);
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--each",
      `${orders}:Pedido`,
      "--out",
      out,
    ]);
    assert.equal(status, 0, stderr);
    assert.equal(stderr, "");
    assert.deepEqual(readdirSync(out).sort(), [
      "A-101.pdf",
      "A-102.pdf",
      "A-103.pdf",
    ]);
    const expected = [
      ["A-101", "Ana Gómez"],
      ["A-102", "Beto Ruiz"],
      ["A-103", "Caro Paz"],
    ];
    for (const [order, client] of expected) {
      const pdf = join(out, `${order}.pdf`);
      assert.equal(pdfText(pdf), client, order);
      assert.equal(qrIn(pdf, dir), `QR-Code:${order}`, order);
    }
  });

  test("a row that fails is named by its row in the file, the others are still written", async () => {
    const orders = join(dir, "con-fallas.csv");
    writeFileSync(
      orders,
      "Pedido;Cliente\nB-1;Ana\n;Beto\nB-3;Caro\nB-1;Dani\nB-5;Eli\n",
    );
    const out = join(dir, "fallas");
    mkdirSync(out);
    // A folder where row 6's file would go: its file cannot be put in place.
    mkdirSync(join(out, "B-5.pdf"));
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--each",
      `${orders}:Pedido`,
      "--out",
      out,
    ]);
    assert.notEqual(status, 0);
    const lines = stderr.split("\n").filter(Boolean);
    assert.equal(lines.length, 3, stderr);
    assert.equal(
      lines[0],
      `Fila 3 de '${orders}': la columna «Pedido» que nombra el archivo está vacía`,
    );
    assert.equal(
      lines[1],
      `Fila 5 de '${orders}': el archivo 'B-1.pdf' ya es el de la fila 2: el nombre se repite`,
    );
    assert.match(
      lines[2],
      new RegExp(`^Fila 6 de '${orders}': No se pudo escribir '`),
    );
    // The first failure decides the status: a data problem.
    assert.equal(status, 6);
    assert.deepEqual(readdirSync(out).sort(), [
      "B-1.pdf",
      "B-3.pdf",
      "B-5.pdf",
    ]);
    assert.equal(pdfText(join(out, "B-1.pdf")), "Ana");
    assert.equal(pdfText(join(out, "B-3.pdf")), "Caro");
  });

  test("a file with a header and no rows is refused: a run that writes nothing is no success", async () => {
    const orders = join(dir, "sin-filas.csv");
    writeFileSync(orders, "Pedido;Cliente\n");
    const out = join(dir, "vacia");
    mkdirSync(out);
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--each",
      `${orders}:Pedido`,
      "--out",
      out,
    ]);
    assert.equal(status, 6, stderr);
    assert.equal(
      stderr.trim(),
      `No se pudo leer el archivo de datos '${orders}': no tiene filas de datos`,
    );
    assert.deepEqual(readdirSync(out), []);
  });

  test("a file whose columns name no label is refused before anything is written", async () => {
    const orders = join(dir, "otras.csv");
    writeFileSync(orders, "Código;Nombre\n1;Ana\n");
    const out = join(dir, "nada");
    mkdirSync(out);
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--each",
      orders,
      "--out",
      out,
    ]);
    assert.equal(status, 5, stderr);
    assert.equal(
      stderr.trim(),
      `Ninguna etiqueta que recibe datos se llama como una columna de '${orders}' (columnas: Código, Nombre)`,
    );
    assert.deepEqual(readdirSync(out), []);
  });
});
