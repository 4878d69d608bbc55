// Zentrik, a UCI chess engine, as WebAssembly.

export interface ZentrikEngine {
  /** Sends one UCI command line ("uci", "position startpos", "go depth 10"...). */
  postMessage(line: string): void;
  /** Calls listener with every line the engine writes. */
  addMessageListener(listener: (line: string) => void): void;
  removeMessageListener(listener: (line: string) => void): void;
  /** Ends the engine at once ("quit" ends it the UCI way). */
  terminate(): void;
}

export interface ZentrikOptions {
  /** Browser only: the URL of the folder serving dist/ (engine-worker.js, zentrik.js, zentrik.worker.js, zentrik.wasm). */
  url?: string | URL;
  /** Called with the engine's standard error lines and failures (default: console.warn). */
  onError?: (text: string) => void;
}

/** Starts an engine; resolves once it runs and reads its input. */
declare function zentrik(options?: ZentrikOptions): Promise<ZentrikEngine>;
export default zentrik;
