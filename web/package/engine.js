// The engine object both entry points return: UCI lines written into the
// shared ring the WebAssembly engine reads its standard input from, and
// the lines it writes handed to every listener.
import { startEngine } from './core.js';
import ZentrikInputRing from './dist/input_ring.cjs';

// "setoption name <name> value <value>" for one option.
const setoptionLine = (name, value) => `setoption name ${name} value ${value}`;

// connect(ring, deliver) starts the engine's worker (see core.js).
// options.uciOptions ({ name: value }) are sent as setoption lines right
// after the caller's first "uci" (the engine takes nothing before that
// handshake), so before any other command: { 'Use NNUE': false } for the
// hand-made evaluation. An engine ignores an option it does not know
// without a word.
export function makeEngine(connect, options = {}) {
  const listeners = new Set();
  const onError = options.onError || ((text) => console.warn(`zentrik: ${text}`));

  return new Promise((resolve, reject) => {
    let started = false;
    const core = startEngine(ZentrikInputRing, connect, {
      ready() {
        started = true;
        resolve(engine);
      },
      line(line) {
        for (const listener of [...listeners]) listener(line);
      },
      error: onError,
      end(message) {
        const text = message.type === 'exit' ? `the engine has ended (exit code ${message.code})` : `the engine failed: ${message.what}`;
        if (!started) reject(new Error(text));
        else if (message.type !== 'exit') onError(text);
      },
    });
    let handshake = false;
    const engine = {
      postMessage(line) {
        core.send(line);
        if (!handshake && String(line).trim() === 'uci') {
          handshake = true;
          for (const [name, value] of Object.entries(options.uciOptions || {})) engine.setOption(name, value);
        }
      },
      setOption(name, value) {
        core.send(setoptionLine(name, value));
      },
      addMessageListener(listener) {
        listeners.add(listener);
      },
      removeMessageListener(listener) {
        listeners.delete(listener);
      },
      terminate() {
        core.terminate();
      },
    };
  });
}
