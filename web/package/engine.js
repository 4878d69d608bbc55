// The engine object both entry points return: UCI lines written into the
// shared ring the WebAssembly engine reads its standard input from, and
// the lines it writes handed to every listener.
import ZentrikInputRing from './dist/input_ring.cjs';

// connect(ring, deliver) starts the engine's worker and calls deliver with
// each message it sends ({ type: 'out' | 'err' | 'exit' | 'abort' ... });
// it returns { terminate() }.
export function makeEngine(connect, options = {}) {
  const ring = ZentrikInputRing.create();
  const input = ZentrikInputRing.writer(ZentrikInputRing.views(ring));
  const listeners = new Set();
  let ended = false;
  const onError = options.onError || ((text) => console.warn(`zentrik: ${text}`));

  return new Promise((resolve, reject) => {
    let started = false;
    const worker = connect(ring, (message) => {
      if (message.type === 'ready') {
        started = true;
        resolve(engine);
      } else if (message.type === 'out') {
        for (const listener of [...listeners]) listener(message.line);
      } else if (message.type === 'err') {
        onError(message.line);
      } else if (message.type === 'exit' || message.type === 'abort' || message.type === 'failed') {
        ended = true;
        const text = message.type === 'exit' ? `the engine has ended (exit code ${message.code})` : `the engine failed: ${message.what}`;
        if (!started) reject(new Error(text));
        else if (message.type !== 'exit') onError(text);
      }
    });
    const engine = {
      postMessage(line) {
        if (!ended) input.push(new TextEncoder().encode(`${String(line).replace(/\n+$/, '')}\n`));
      },
      addMessageListener(listener) {
        listeners.add(listener);
      },
      removeMessageListener(listener) {
        listeners.delete(listener);
      },
      terminate() {
        // Lines still queued for the ring are dropped with the engine.
        ended = true;
        worker.terminate();
      },
    };
  });
}
