// Writing and loading the project record in the built designer: a large background picture and
// many labels, as saves, autosaves and the start-up load handle them.
import { openApp, shutdown } from "../../ui/tests/browser/harness.ts";

interface Figures {
  recordMB: number;
  writeMs: number;
  parseMs: number;
  applySyncMs: number;
  backgroundDrawnMs: number;
}

async function measure(labelCount: number, types: string[], bgSide: [number, number]) {
  const app = await openApp();
  try {
    return await app.page.evaluate(
      async ({ labelCount, types, bgSide }): Promise<Figures> => {
        const w = window as unknown as Record<string, any>;
        // A noisy picture the size of a template background compresses about as badly as a scan.
        const c = document.createElement("canvas");
        [c.width, c.height] = bgSide;
        const ctx = c.getContext("2d")!;
        const img = ctx.createImageData(c.width, c.height);
        for (let i = 0; i < img.data.length; i += 4) {
          const v = (i * 2654435761) >>> 24;
          img.data[i] = v;
          img.data[i + 1] = (v * 7) & 255;
          img.data[i + 2] = 255 - v;
          img.data[i + 3] = 255;
        }
        ctx.putImageData(img, 0, 0);
        const bg = c.toDataURL("image/png");
        const labels = Array.from({ length: labelCount }, (_, i) => {
          w.addLabel(types[i % types.length]);
          return w.labels[w.labels.length - 1];
        });
        await w.applyProjectData({ v: 2, name: "Banco", labels, bgDataURL: bg });

        let t0 = performance.now();
        const text = JSON.stringify(w.getProjectData());
        const writeMs = performance.now() - t0;
        t0 = performance.now();
        const parsed = JSON.parse(text);
        const parseMs = performance.now() - t0;
        t0 = performance.now();
        const drawn = w.applyProjectData(parsed);
        const applySyncMs = performance.now() - t0;
        await drawn;
        const backgroundDrawnMs = performance.now() - t0;
        return { recordMB: text.length / 1e6, writeMs, parseMs, applySyncMs, backgroundDrawnMs };
      },
      { labelCount, types, bgSide },
    );
  } finally {
    await app.close();
  }
}

const runs: [number, string[], [number, number]][] = [
  [20, ["num", "text", "statictext"], [794, 1123]],
  [500, ["num", "text", "statictext"], [2480, 3508]],
  [100, ["num", "barcode", "qr", "text"], [2480, 3508]],
];
const ms = (n: number) => `${n.toFixed(0)} ms`;
for (const [count, types, side] of runs) {
  const f = await measure(count, types, side);
  console.log(
    `${count} labels (${types.join("/")}), background ${side[0]}×${side[1]}: ` +
      `record ${f.recordMB.toFixed(1)} MB; getProjectData+stringify ${ms(f.writeMs)}, ` +
      `parse ${ms(f.parseMs)}, applyProjectData ${ms(f.applySyncMs)}, ` +
      `background drawn after ${ms(f.backgroundDrawnMs)}`,
  );
}
await shutdown();
