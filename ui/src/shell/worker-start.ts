// Starting a worker of the designer's own: resolved once the worker says it is ready, or null when
// it cannot start, so that the caller does the work on the page instead.

/** What the console is told when the worker cannot be made, and when it fails while starting. */
export interface WorkerStartNotes {
  notMade: string;
  failed: string;
}

/** Starts the worker whose program the build put at `path`, beside the main document. */
export function startReadyWorker(path: string, notes: WorkerStartNotes): Promise<Worker | null> {
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL(path, document.baseURI));
    } catch (error) {
      console.warn(notes.notMade, error);
      resolve(null);
      return;
    }
    const onMessage = (event: MessageEvent) => {
      if (!(event.data && event.data.ready)) return;
      worker.removeEventListener("message", onMessage);
      worker.removeEventListener("error", onError);
      resolve(worker);
    };
    const onError = (event: ErrorEvent) => {
      event.preventDefault();
      worker.terminate();
      console.warn(notes.failed, event.message);
      resolve(null);
    };
    worker.addEventListener("message", onMessage);
    worker.addEventListener("error", onError);
  });
}
