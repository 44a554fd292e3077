// The QR worker: encodes the QR texts of an export's coming sheets off the page's thread. Choosing
// a symbol's mask is most of a long run's layout time; here it is done while the page lays out
// the sheets before and the host writes them.
import { encodeQrModules, type QrEncodeReply, type QrEncodeRequest } from "./qr-modules.ts";

const scope = self as unknown as {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  addEventListener(type: "message", listener: (event: MessageEvent<QrEncodeRequest>) => void): void;
};

scope.addEventListener("message", (event) => {
  const { id, texts } = event.data;
  const symbols = texts.map(encodeQrModules);
  const transfer = symbols.flatMap((s) => (s ? [s.data.buffer as ArrayBuffer] : []));
  scope.postMessage({ id, symbols } satisfies QrEncodeReply, transfer);
});

scope.postMessage({ ready: true });
