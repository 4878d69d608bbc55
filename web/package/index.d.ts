// Zentrik, a UCI chess engine, as WebAssembly.

export interface ZentrikEngine {
  /** Sends one UCI command line ("uci", "position startpos", "go depth 10"...). */
  postMessage(line: string): void;
  /** Sends "setoption name <name> value <value>". */
  setOption(name: string, value: string | number | boolean): void;
  /** Calls listener with every line the engine writes. */
  addMessageListener(listener: (line: string) => void): void;
  removeMessageListener(listener: (line: string) => void): void;
  /** Ends the engine at once ("quit" ends it the UCI way). */
  terminate(): void;
}

export interface ZentrikOptions {
  /** Browser only: the URL of the folder serving dist/ (engine-worker.js, zentrik.js, zentrik.worker.js, zentrik.wasm). */
  url?: string | URL;
  /**
   * UCI options sent as "setoption name <name> value <value>" right after
   * your first "uci" (the engine takes nothing before that handshake), so
   * before any other command of yours: { 'Use NNUE': false } searches
   * with the hand-made evaluation, { Threads: 4, Hash: 64 } and so on. An
   * option the engine does not know is ignored by it without a word.
   */
  uciOptions?: Record<string, string | number | boolean>;
  /** Called with the engine's standard error lines and failures (default: console.warn). */
  onError?: (text: string) => void;
}

/** Starts an engine; resolves once it runs and reads its input. */
declare function zentrik(options?: ZentrikOptions): Promise<ZentrikEngine>;
export default zentrik;
