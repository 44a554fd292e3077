// A small Code 128 reader for tests: turns one scan line of pixels back into the encoded text.
// The bar/space widths are the standard's table (ISO/IEC 15417), written out independently of the
// renderer under test, and the check character is verified, so a wrongly drawn symbol cannot pass.

const PATTERNS = [
  "212222",
  "222122",
  "222221",
  "121223",
  "121322",
  "131222",
  "122213",
  "122312",
  "132212",
  "221213",
  "221312",
  "231212",
  "112232",
  "122132",
  "122231",
  "113222",
  "123122",
  "123221",
  "223211",
  "221132",
  "221231",
  "213212",
  "223112",
  "312131",
  "311222",
  "321122",
  "321221",
  "312212",
  "322112",
  "322211",
  "212123",
  "212321",
  "232121",
  "111323",
  "131123",
  "131321",
  "112313",
  "132113",
  "132311",
  "211313",
  "231113",
  "231311",
  "112133",
  "112331",
  "132131",
  "113123",
  "113321",
  "133121",
  "313121",
  "211331",
  "231131",
  "213113",
  "213311",
  "213131",
  "311123",
  "311321",
  "331121",
  "312113",
  "312311",
  "332111",
  "314111",
  "221411",
  "431111",
  "111224",
  "111422",
  "121124",
  "121421",
  "141122",
  "141221",
  "112214",
  "112412",
  "122114",
  "122411",
  "142112",
  "142211",
  "241211",
  "221114",
  "413111",
  "241112",
  "134111",
  "111242",
  "121142",
  "121241",
  "114212",
  "124112",
  "124211",
  "411212",
  "421112",
  "421211",
  "212141",
  "214121",
  "412121",
  "111143",
  "111341",
  "131141",
  "114113",
  "114311",
  "411113",
  "411311",
  "113141",
  "114131",
  "311141",
  "411131",
  "211412",
  "211214",
  "211232",
];
const STOP = "2331112";
const START_A = 103;
const START_B = 104;
const START_C = 105;

/** Widths of alternating dark and light runs of a scan line, from the first dark pixel to the last. */
export function runLengths(luminance: readonly number[], threshold = 128): number[] {
  const dark = luminance.map((v) => v < threshold);
  const first = dark.indexOf(true);
  const last = dark.lastIndexOf(true);
  if (first < 0) return [];
  const runs: number[] = [];
  let current = dark[first];
  let length = 0;
  for (let i = first; i <= last; i++) {
    if (dark[i] === current) length++;
    else {
      runs.push(length);
      current = dark[i];
      length = 1;
    }
  }
  runs.push(length);
  return runs;
}

/** Module widths of one symbol: its runs scaled so that they add up to `modules`. */
function symbolPattern(runs: readonly number[], modules: number): string {
  const total = runs.reduce((a, b) => a + b, 0);
  return runs.map((r) => Math.max(1, Math.min(4, Math.round((r * modules) / total)))).join("");
}

/** Decodes a Code 128 scan line; throws with the reason when it is not a valid symbol. */
export function decodeCode128(luminance: readonly number[]): string {
  const runs = runLengths(luminance);
  if (runs.length < 6 * 3 + 7 || (runs.length - 7) % 6 !== 0) {
    throw new Error(`not a Code 128 symbol: ${runs.length} runs`);
  }
  const values: number[] = [];
  for (let i = 0; i < runs.length - 7; i += 6) {
    const pattern = symbolPattern(runs.slice(i, i + 6), 11);
    const value = PATTERNS.indexOf(pattern);
    if (value < 0) throw new Error(`unknown symbol ${pattern} at run ${i}`);
    values.push(value);
  }
  const stop = symbolPattern(runs.slice(runs.length - 7), 13);
  if (stop !== STOP) throw new Error(`bad stop pattern ${stop}`);

  const check = values.pop()!;
  const sum = values.reduce((acc, v, i) => acc + v * (i === 0 ? 1 : i), 0);
  if (sum % 103 !== check) throw new Error(`check character ${check} does not match ${sum % 103}`);

  let set: "A" | "B" | "C";
  if (values[0] === START_A) set = "A";
  else if (values[0] === START_B) set = "B";
  else if (values[0] === START_C) set = "C";
  else throw new Error(`bad start ${values[0]}`);

  let text = "";
  for (const v of values.slice(1)) {
    if (set === "C") {
      if (v < 100) text += String(v).padStart(2, "0");
      else if (v === 100) set = "B";
      else if (v === 101) set = "A";
      else throw new Error(`unsupported code ${v} in set C`);
    } else {
      if (v === 99) set = "C";
      else if (v === 100 && set === "A") set = "B";
      else if (v === 101 && set === "B") set = "A";
      else if (v < 96) {
        text +=
          set === "B" ? String.fromCharCode(v + 32) : String.fromCharCode(v < 64 ? v + 32 : v - 64);
      } else throw new Error(`unsupported code ${v} in set ${set}`);
    }
  }
  return text;
}
