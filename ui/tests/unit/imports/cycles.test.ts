// The designer's import graph has no circles: a module that imports a view or autosave back from the
// document (or two modules that import each other) would make start-up order matter again.
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import * as esbuild from "esbuild";

/** Every circle of a directed graph, each as the list of its nodes (Tarjan's strongly connected parts). */
export function importCircles(graph: Map<string, string[]>): string[][] {
  let counter = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const onStack = new Set<string>();
  const stack: string[] = [];
  const circles: string[][] = [];
  const visit = (node: string): void => {
    index.set(node, counter);
    low.set(node, counter);
    counter += 1;
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node)!, low.get(next)!));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node)!, index.get(next)!));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const part: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      onStack.delete(member);
      part.push(member);
    } while (member !== node);
    const selfLoop = (graph.get(node) ?? []).includes(node);
    if (part.length > 1 || selfLoop) circles.push(part.sort());
  };
  for (const node of graph.keys()) if (!index.has(node)) visit(node);
  return circles;
}

test("the cycle finder reports a circle and its members, and nothing for a tree", () => {
  const cases: [string, Record<string, string[]>, string[][]][] = [
    ["tree", { a: ["b", "c"], b: ["c"], c: [] }, []],
    ["two files importing each other", { a: ["b"], b: ["a"] }, [["a", "b"]]],
    ["self import", { a: ["a"] }, [["a"]]],
    [
      "circle of three beside a leaf",
      { a: ["b"], b: ["c"], c: ["a", "d"], d: [] },
      [["a", "b", "c"]],
    ],
  ];
  for (const [name, edges, expected] of cases) {
    assert.deepEqual(importCircles(new Map(Object.entries(edges))), expected, name);
  }
});

test("no module of the designer imports itself back through others", async () => {
  const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
  const result = await esbuild.build({
    absWorkingDir: uiDir,
    entryPoints: ["src/main.ts", "src/desktop/bridge.ts", "src/import/worker.ts"],
    bundle: true,
    write: false,
    metafile: true,
    outdir: "unused",
    format: "esm",
    splitting: true,
    packages: "external",
    logLevel: "silent",
    loader: {
      ".html": "text",
      ".woff2": "empty",
      ".woff": "empty",
      ".svg": "text",
      ".css": "empty",
    },
    define: {
      __VELUMO_API_URL__: '""',
      __VELUMO_IDENTIFIER__: '""',
      __VELUMO_NETWORK_REQUEST_SECONDS__: "0",
    },
  });
  const graph = new Map<string, string[]>();
  for (const [path, input] of Object.entries(result.metafile.inputs)) {
    if (!path.startsWith("src/") || !path.endsWith(".ts")) continue;
    graph.set(
      path,
      input.imports.map((i) => i.path).filter((p) => p.startsWith("src/") && p.endsWith(".ts")),
    );
  }
  assert.ok(graph.size > 50, `the graph holds the designer's modules (${graph.size})`);
  assert.deepEqual(importCircles(graph), []);
});
