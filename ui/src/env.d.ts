// Declarations for build-time settings and for files the bundler loads as text.
declare const __VELUMO_API_URL__: string;
declare const __VELUMO_IDENTIFIER__: string;
declare const __VELUMO_NETWORK_REQUEST_SECONDS__: number;
/** True in development builds (the tests', or `VELUMO_DEV=1 npm run build`): extra checks. */
declare const __VELUMO_DEV__: boolean;

declare module "*.html" {
  const text: string;
  export default text;
}
declare module "*.svg" {
  const text: string;
  export default text;
}

/** What the host's page script installs; only `bridge/host.ts` calls it, through the contract. */
interface VelumoHost {
  /** Runs a native command; resolves with its JSON result (null when none), rejects with the error text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

interface Window {
  velumoHost?: VelumoHost;
}

/** The `qrcode` package's segment builder, which its `create` uses for a list of segments. */
declare module "qrcode/lib/core/segments.js" {
  const Segments: { fromArray(items: unknown[]): unknown[] };
  export default Segments;
}
