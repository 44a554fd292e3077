// The desktop bridge program: loaded by the main document only when the host bridge is present.
export {};
