// What the npm package's engine and the page's share: the engine's worker
// started by `connect`, the shared ring it reads its standard input from
// (the ring module is passed in, as the package ships its own copy of it),
// and the worker's messages turned into events. Every message is one line
// the engine wrote, so nothing is split here.
//   startEngine(ZentrikInputRing, connect, events) -> { send(line), terminate() }
// connect(ring, deliver) starts the worker and calls deliver with each
// message it sends ({ type: 'ready' | 'out' | 'err' | 'exit' | 'abort' |
// 'failed', ... }); it returns the worker (something with terminate()).
// events: ready() once the engine runs, line(text) for each line of its
// standard output, error(text) for each of its standard error, and end(message)
// once, with the message of its end ('exit' with its code, 'abort' or 'failed'
// with what). Once ended, or terminated, lines still queued for the ring are
// dropped and later ones ignored.
export function startEngine(ZentrikInputRing, connect, events) {
  const ring = ZentrikInputRing.create();
  const input = ZentrikInputRing.writer(ZentrikInputRing.views(ring));
  let ended = false;
  const stop = () => {
    ended = true;
    input.drop();
  };
  const worker = connect(ring, (message) => {
    if (ended) return;
    if (message.type === 'ready') {
      if (events.ready) events.ready();
    } else if (message.type === 'out') {
      events.line(message.line);
    } else if (message.type === 'err') {
      events.error(message.line);
    } else if (message.type === 'exit' || message.type === 'abort' || message.type === 'failed') {
      stop();
      events.end(message);
    }
  });
  return {
    // One command line; a trailing newline is optional.
    send(line) {
      if (!ended) input.push(new TextEncoder().encode(`${String(line).replace(/\n+$/, '')}\n`));
    },
    terminate() {
      stop();
      worker.terminate();
    },
  };
}

// connect for a browser: the engine in a Web Worker from `url` (its
// engine-worker.js), started with the engine's command-line `args`.
export function webWorker(url, args = []) {
  return (ring, deliver) => {
    const worker = new Worker(url);
    worker.onmessage = (event) => deliver(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      deliver({ type: 'failed', what: event.message || 'the worker could not be loaded' });
    };
    worker.postMessage({ ring, args });
    return worker;
  };
}
