// Routes the designer's account-service requests through the host's `api_request` relay by wrapping fetch.
import type { InvokeOne, RelayArgs } from "../bridge/commands.ts";
import { hostPresent, invokeHost } from "../bridge/host.ts";

/** The shape of `window.fetch`, which both routing layers wrap. */
export type FetchFn = (target: RequestInfo | URL, options?: RequestInit) => Promise<Response>;

/** Runs the host's `api_request` relay; rejects with the host's error text. */
export type InvokeFn = InvokeOne<"api_request">;

/** Which of the two layers: the early one in the main document, or the late one of the desktop bridge. */
export type RoutingLayerKind = "early" | "late";

const SERVICE_PATH_PREFIXES = ["/api/", "/auth/"];

/** The early layer's reading of a request target: a text, else its `url`, else its text form. */
export function earlyAddress(target: unknown): string {
  if (typeof target === "string") return target;
  const url = (target as { url?: unknown } | null | undefined)?.url;
  if (url !== undefined && url !== null) return String(url);
  return String(target);
}

/** The late layer's reading of a request target: a text, else a Request's address, else its text form. */
export function lateAddress(target: unknown): string {
  if (typeof target === "string") return target;
  if (typeof Request !== "undefined" && target instanceof Request) return target.url;
  return String(target);
}

/** The host name of the service's base URL, or "" when the setting is not a URL. */
export function serviceHostName(baseUrl: string): string {
  try {
    return new URL(baseUrl).hostname;
  } catch {
    return "";
  }
}

/** The early layer takes any address that names the service's host, and bare service paths. */
export function isEarlyServiceAddress(address: string, baseUrl: string): boolean {
  const host = serviceHostName(baseUrl);
  // An empty host name would be "contained" in every address.
  if (host !== "" && address.includes(host)) return true;
  return SERVICE_PATH_PREFIXES.some((prefix) => address.startsWith(prefix));
}

/** The late layer takes only service paths, bare or behind the base URL. */
export function isLateServiceAddress(address: string, baseUrl: string): boolean {
  return SERVICE_PATH_PREFIXES.some(
    (prefix) => address.startsWith(prefix) || address.startsWith(baseUrl + prefix),
  );
}

/** The session token carried by a request's "Authorization" header, or null when it has none. */
export function bearerToken(headers: HeadersInit | undefined): string | null {
  let value: string;
  if (headers === undefined || headers === null) {
    value = "";
  } else if (headers instanceof Headers || Array.isArray(headers)) {
    value = new Headers(headers).get("Authorization") ?? "";
  } else {
    const plain = headers as Record<string, unknown>;
    value = String(plain["Authorization"] ?? plain["authorization"] ?? "");
  }
  return value.startsWith("Bearer ") ? value.slice("Bearer ".length) : null;
}

/**
 * The part of `address` after the base URL. An address that is already a path stays as it is, also
 * when its query happens to quote the base URL.
 */
export function servicePath(address: string, baseUrl: string): string {
  return address.startsWith(baseUrl) ? address.slice(baseUrl.length) : address;
}

/** The relay's arguments for a request to `address` (with the base URL, or a bare path). */
export function relayArgs(
  address: string,
  options: RequestInit | undefined,
  baseUrl: string,
): RelayArgs {
  const rawBody = options?.body as unknown;
  let body: string | null = null;
  if (rawBody !== undefined && rawBody !== null && rawBody !== "") {
    body = typeof rawBody === "string" ? rawBody : JSON.stringify(rawBody);
  }
  return {
    method: (options?.method || "GET").toUpperCase(),
    path: servicePath(address, baseUrl),
    body,
    token: bearerToken(options?.headers),
  };
}

/**
 * Whether `path` behind the base URL still addresses the service's own origin. A path such as
 * "@other.host/…" or "//other.host" would carry the session token to another host.
 */
export function staysOnService(path: string, baseUrl: string): boolean {
  // "//host" is harmless behind the base URL, but reads as another host wherever it is resolved alone.
  if (!path.startsWith("/") || path.startsWith("//")) return false;
  try {
    return new URL(baseUrl + path).origin === new URL(baseUrl).origin;
  } catch {
    return false;
  }
}

/** Turns the relay's {status, body} into a response; throws when it cannot (a 204, a bad status). */
export function relayResponse(reply: unknown): Response {
  const { status, body } = reply as { status: number; body: unknown };
  return new Response(JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json" },
  });
}

export interface RoutingLayerOptions {
  kind: RoutingLayerKind;
  /** The account service's base URL: scheme and host, no trailing "/". */
  baseUrl: string;
  /** The function this layer wraps; it gets every call the layer does not answer itself. */
  next: FetchFn;
  /** The host bridge's command facility at the time of a call, or undefined outside the host. */
  invoke: () => InvokeFn | undefined;
}

/** Builds one routing layer: a fetch that answers service requests from the relay. */
export function createRoutingLayer(options: RoutingLayerOptions): FetchFn {
  const { kind, baseUrl, next, invoke } = options;
  return async function routedFetch(target, init) {
    const address = kind === "early" ? earlyAddress(target) : lateAddress(target);
    const takes =
      kind === "early"
        ? isEarlyServiceAddress(address, baseUrl)
        : isLateServiceAddress(address, baseUrl);
    const command = invoke();
    if (!takes || !command) return next(target, init);
    const args = relayArgs(address, init, baseUrl);
    if (!staysOnService(args.path, baseUrl)) return next(target, init);
    let response: Response;
    try {
      response = relayResponse(await command("api_request", { ...args }));
    } catch {
      // The relay failed or its answer cannot be a response (a 204): the next layer tries its own way.
      return next(target, init);
    }
    return response;
  };
}

/** Replaces `win.fetch` with a routing layer over the fetch in force now. */
export function installRoutingLayer(
  kind: RoutingLayerKind,
  baseUrl: string,
  win: Window & typeof globalThis = window,
): void {
  const current = win.fetch.bind(win);
  win.fetch = createRoutingLayer({
    kind,
    baseUrl,
    next: current,
    invoke: () => (hostPresent() ? invokeHost : undefined),
  });
}
