// With 200 labels on the page: time of one property change (redrawing that label alone) and of one
// drag step, plus the press and release around a drag, measured in the built designer.
import { openApp, shutdown } from "../../ui/tests/browser/harness.ts";

const LABELS = 200;
const ROUNDS = 60;

interface Stats {
  median: number;
  p95: number;
  max: number;
}

async function main(): Promise<void> {
  const app = await openApp();
  try {
    const figures = await app.page.evaluate(
      ({ count, rounds }) => {
        const w = window as unknown as Record<string, any>;
        const types = ["num", "text", "statictext", "barcode", "qr", "image"];
        const labels = Array.from({ length: count }, (_, i) => {
          const id = i + 1;
          return {
            id,
            type: types[i % types.length],
            name: "Etiqueta " + id,
            x: 20 + (i % 10) * 70,
            y: 20 + Math.floor(i / 10) * 50,
            from: 1,
            to: 100,
            increment: 1,
            digits: 3,
            padChar: "0",
            prefix: "",
            suffix: "",
            fontFamily: "Arial",
            fontSize: 14,
            fontBold: true,
            fontItalic: false,
            color: "#000000",
            align: "left",
            rotation: 0,
            varData: types[i % types.length] === "qr" ? "Nro {N}" : "A\nB\nC",
            staticText: "Texto fijo " + id,
            boxW: 1.5,
            boxH: 1,
            imgSrc: "",
            imgFit: "contain",
            imgFlipH: false,
            imgFlipV: false,
            bcType: "CODE128",
            bcHeight: 30,
            bcWidth: 1,
            bcShowText: true,
            qrSize: 40,
          };
        });
        w.applyProjectData({
          v: 2,
          name: "bench",
          labels,
          canvasW: 794,
          canvasH: 1123,
        });

        const stats = (xs: number[]): Stats => {
          const s = [...xs].sort((a, b) => a - b);
          const at = (q: number) =>
            s[Math.min(s.length - 1, Math.floor(q * s.length))];
          return { median: at(0.5), p95: at(0.95), max: s[s.length - 1] };
        };
        const el = (id: number) =>
          document.getElementById("lbl-" + id) as HTMLElement;
        // Reading a box forces style and layout, so each figure includes the redraw it caused.
        const settle = (id: number) => el(id).getBoundingClientRect();

        // Property change of a num label in the middle of the list, as the panel makes it.
        const target = 97; // type num
        w.selectLabel(target);
        const others = Array.from(
          document.querySelectorAll(".label-tag"),
        ).filter((e) => e.id !== "lbl-" + target);
        const propMs: number[] = [];
        w.setLabelField(target, "fontSize", 13); // first redraw of the label: one-off costs
        for (let i = 0; i < rounds; i++) {
          const t = performance.now();
          w.setLabelField(target, "fontSize", 14 + (i % 5));
          settle(target);
          propMs.push(performance.now() - t);
        }
        const untouched = others.every((e) => e.isConnected);
        // The label's own redraw, without the saving hooks that follow every panel change.
        const redrawMs: number[] = [];
        for (let i = 0; i < rounds; i++) {
          const t = performance.now();
          w.setLabelField(target, "fontSize", 14 + (i % 5));
          w.updateLabelEl(target);
          settle(target);
          redrawMs.push(performance.now() - t);
        }

        // Drags of a barcode label with real mouse events: press, steps, release.
        const dragged = 100; // type barcode (index 99 → 99 % 6 = 3)
        const pressMs: number[] = [];
        const stepMs: number[] = [];
        const releaseMs: number[] = [];
        const stepsPerDrag = Math.ceil(rounds / 6);
        for (let d = 0; d < 7; d++) {
          const r = el(dragged).getBoundingClientRect();
          const at = (x: number, y: number) => ({
            bubbles: true,
            cancelable: true,
            button: 0,
            clientX: r.left + 5 + x,
            clientY: r.top + 5 + y,
          });
          // Alternate with another label, so every press changes the selection as a user's would.
          w.selectLabel(d % 2 ? 1 : target);
          let t = performance.now();
          el(dragged).dispatchEvent(new MouseEvent("mousedown", at(0, 0)));
          settle(dragged);
          const press = performance.now() - t;
          const steps: number[] = [];
          for (let i = 1; i <= stepsPerDrag; i++) {
            t = performance.now();
            window.dispatchEvent(new MouseEvent("mousemove", at(i, i / 2)));
            settle(dragged);
            steps.push(performance.now() - t);
          }
          t = performance.now();
          window.dispatchEvent(
            new MouseEvent("mouseup", at(stepsPerDrag, stepsPerDrag / 2)),
          );
          settle(dragged);
          const release = performance.now() - t;
          // The first drag pays one-off costs (first layout of the list and panel): not counted.
          if (d === 0) continue;
          pressMs.push(press);
          stepMs.push(...steps);
          releaseMs.push(release);
        }

        return {
          labels: document.querySelectorAll(".label-tag").length,
          prop: stats(propMs),
          untouched,
          redraw: stats(redrawMs),
          press: stats(pressMs),
          step: stats(stepMs),
          release: stats(releaseMs),
          backupBytes: (localStorage.getItem("velumo_autosave") ?? "").length,
        };
      },
      { count: LABELS, rounds: ROUNDS },
    );
    const ms = (n: number) => n.toFixed(2) + " ms";
    const line = (s: Stats) =>
      `median ${ms(s.median)}, p95 ${ms(s.p95)}, max ${ms(s.max)}`;
    console.log(
      `editing bench: ${figures.labels} labels on the page, ${ROUNDS} rounds each`,
    );
    console.log(
      `  property change (setLabelField fontSize of one num label): ${line(figures.prop)}`,
    );
    console.log(
      `    of which the label's redraw alone: ${line(figures.redraw)}`,
    );
    console.log(
      `    other label elements kept (only that label redrawn): ${figures.untouched}`,
    );
    console.log(
      `    backup copy written each change: ${figures.backupBytes} characters`,
    );
    console.log(
      `  drag press (selection moved, panel rebuilt): ${line(figures.press)}`,
    );
    console.log(`  drag step (one pointer movement): ${line(figures.step)}`);
    console.log(
      `  drag release (checkpoint of 200 labels, panel rebuilt): ${line(figures.release)}`,
    );
  } finally {
    await app.close();
    await shutdown();
  }
}

await main();
