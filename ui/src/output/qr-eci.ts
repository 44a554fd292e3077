// QR texts beyond ASCII carry the ECI designator of UTF-8 ahead of their bytes, so that readers take
// "ñ" as UTF-8 instead of guessing another character set; ASCII texts are encoded as they always were.
//
// The `qrcode` package writes a symbol from a list of segments, each telling its mode indicator,
// its count field and its data bits, but it builds that list itself from what it is given and
// knows no ECI segment. An ECI header is exactly such a segment: mode indicator 0111, then the
// designator in 8 bits (the one-byte form, enough for 26) and no data. Here the package's
// segment builder is taught that one kind; every other input goes through the builder unchanged.
import type { QRCodeSegment } from "qrcode";
import Segments from "qrcode/lib/core/segments.js";

/** The ECI assignment number of UTF-8. */
export const UTF8_ECI = 26;

/** The ECI mode as the package describes modes: a 4-bit indicator and the width of its count field. */
const ECI_MODE = { id: "ECI", bit: 0b0111, ccBits: [8, 8, 8] };

/** A segment that is only the ECI header: its "count" field carries the designator. */
class EciSegment {
  readonly mode = ECI_MODE;
  constructor(private readonly designator: number) {}
  getLength(): number {
    return this.designator;
  }
  getBitsLength(): number {
    return 0;
  }
  write(): void {
    // The designator went into the count field; an ECI header has no data bits of its own.
  }
}

/** What is handed to the encoder in place of a text that needs the ECI header. */
export interface EciMarker {
  eci: number;
}

const buildSegments = Segments.fromArray;
Segments.fromArray = (items: unknown[]) =>
  items.flatMap((item) =>
    item !== null && typeof item === "object" && "eci" in item
      ? [new EciSegment((item as EciMarker).eci)]
      : buildSegments([item]),
  );

/** Whether `text` holds a character outside ASCII. */
export function needsUtf8Eci(text: string): boolean {
  return /[^\u0000-\u007f]/.test(text);
}

/**
 * What the encoder gets for `text`: the text itself when it is ASCII (the package then picks the
 * shortest modes), otherwise the UTF-8 ECI header followed by the text's UTF-8 bytes in byte mode.
 */
export function qrInput(text: string): string | QRCodeSegment[] {
  if (!needsUtf8Eci(text)) return text;
  const header: EciMarker = { eci: UTF8_ECI };
  // The package's types know only its own four modes; the marker is read by the builder above.
  return [
    header as unknown as QRCodeSegment,
    { data: new TextEncoder().encode(text), mode: "byte" },
  ];
}
