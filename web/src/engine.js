// The page's side of the engine: the WebAssembly engine in a Web Worker
// (started as the npm package starts it, with the package's core.js), UCI
// lines written into the shared ring it reads its standard input from, and
// the lines it writes received as messages. One search at a time: every
// task that needs the engine idle waits for the previous one's "bestmove".
import ZentrikInputRing from '../../src/platform/input_ring.js';
import { startEngine, webWorker } from '../package/core.js';

// What this browser lacks for the engine, as words for the page to show.
export function missingFeatures(scope = globalThis) {
  const missing = [];
  if (typeof scope.WebAssembly !== 'object') missing.push('WebAssembly');
  if (typeof scope.Worker !== 'function') missing.push('Web Workers');
  if (typeof scope.SharedArrayBuffer !== 'function' || typeof scope.Atomics !== 'object') {
    missing.push('SharedArrayBuffer');
  } else if (scope.crossOriginIsolated === false) {
    missing.push('cross-origin isolation');
  }
  return missing;
}

// "option name <Name> type <type> [default <v>] [min <n>] [max <n>] [var <v>]..."
export function parseOption(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'option' || words[1] !== 'name') return null;
  const keys = new Set(['type', 'default', 'min', 'max', 'var']);
  const option = { name: '', type: '', vars: [] };
  let key = 'name';
  let value = [];
  const store = () => {
    const text = value.join(' ');
    if (key === 'var') option.vars.push(text);
    else if (key === 'min' || key === 'max') option[key] = Number(text);
    else option[key] = text;
  };
  for (const word of words.slice(2)) {
    if (keys.has(word)) {
      store();
      key = word;
      value = [];
    } else {
      value.push(word);
    }
  }
  store();
  return option.name ? option : null;
}

export class Engine {
  // hooks: onLine(line) for every output line, onError(text) for standard
  // error, worker failures and the engine's end.
  constructor(hooks = {}) {
    this.hooks = hooks;
    this.waiters = [];
    this.queue = Promise.resolve();
    this.searching = false;
    this.onInfo = null;
    this.options = new Map();
    this.alive = false;
  }

  // Starts the worker and the handshake; resolves once "readyok" came.
  start(workerUrl = 'engine-worker.js', args = []) {
    this.core = startEngine(ZentrikInputRing, webWorker(workerUrl, args), {
      line: (line) => this.receive(line),
      error: (line) => this.fail(line, false),
      end: (message) => {
        this.alive = false;
        if (message.type === 'exit') this.fail(`The engine has ended (exit code ${message.code})`);
        else if (message.type === 'abort') this.fail(`The engine stopped on an error: ${message.what}`);
        else this.fail(`The engine failed: ${message.what}`);
      },
    });
    this.alive = true;
    if (args.length > 0) return Promise.resolve();
    return this.run(async () => {
      this.send('uci');
      await this.waitFor((line) => {
        const option = line.startsWith('option ') ? parseOption(line) : null;
        if (option) this.options.set(option.name, option);
        return line.trim() === 'uciok';
      });
      await this.readyNow();
    });
  }

  send(command) {
    if (this.hooks.onSend) this.hooks.onSend(command);
    // What does not fit into the ring now follows as the engine reads.
    this.core.send(command);
  }

  receive(line) {
    if (this.hooks.onLine) this.hooks.onLine(line);
    if (this.onInfo && line.startsWith('info ')) this.onInfo(line);
    this.waiters = this.waiters.filter((w) => !(w.match(line) && (w.resolve(line), true)));
  }

  fail(text, fatal = true) {
    if (this.hooks.onError) this.hooks.onError(text);
    if (!fatal) return;
    const waiting = this.waiters;
    this.waiters = [];
    for (const w of waiting) w.reject(new Error(text));
  }

  waitFor(match) {
    if (!this.alive) return Promise.reject(new Error('The engine is not running'));
    return new Promise((resolve, reject) => this.waiters.push({ match, resolve, reject }));
  }

  // Runs task once every earlier task is done; failures stay with the caller.
  run(task) {
    const result = this.queue.then(task);
    this.queue = result.catch(() => {});
    return result;
  }

  readyNow() {
    this.send('isready');
    return this.waitFor((line) => line.trim() === 'readyok');
  }

  isReady() {
    return this.run(() => this.readyNow());
  }

  setOption(name, value) {
    return this.run(() => {
      this.send(`setoption name ${name} value ${value}`);
    });
  }

  newGame() {
    return this.run(() => {
      this.send('ucinewgame');
      return this.readyNow();
    });
  }

  // Sets the position and runs "go <goArgs>"; resolves with the answer's
  // { best, ponder } once "bestmove" came. info(line) sees every "info" line
  // of this search. When cancelled() is true by the time the search's turn
  // comes, it is not started and resolves with { best: null }.
  search(position, goArgs, info = null, cancelled = () => false) {
    return this.run(async () => {
      if (cancelled()) return { best: null };
      this.send(position);
      this.onInfo = info;
      this.searching = true;
      this.send(`go ${goArgs}`);
      try {
        const line = await this.waitFor((l) => l.startsWith('bestmove'));
        const words = line.trim().split(/\s+/);
        return { best: words[1], ponder: words[2] === 'ponder' ? words[3] : undefined };
      } finally {
        this.searching = false;
        this.onInfo = null;
      }
    });
  }

  // Ends the running search at once; its search() promise then resolves.
  stop() {
    if (this.searching) this.send('stop');
  }

  // The FEN of the engine's position as its "print" shows it.
  printedFen(position) {
    return this.run(async () => {
      this.send(position);
      this.send('print');
      const line = await this.waitFor((l) => l.trim().startsWith('FEN:'));
      return line.trim().slice(4).trim();
    });
  }
}
