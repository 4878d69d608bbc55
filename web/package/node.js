// Zentrik under Node: the WebAssembly engine on a worker thread.
//   import zentrik from 'zentrik';
//   const engine = await zentrik();
//   engine.addMessageListener((line) => console.log(line));
//   engine.postMessage('uci');
import { Worker } from 'node:worker_threads';

import { makeEngine } from './engine.js';

export default function zentrik(options = {}) {
  return makeEngine((ring, deliver) => {
    const worker = new Worker(new URL('./dist/node-worker.cjs', import.meta.url), { workerData: { ring } });
    worker.on('message', deliver);
    worker.on('error', (error) => deliver({ type: 'failed', what: String(error && error.message) }));
    worker.on('exit', (code) => deliver({ type: 'exit', code }));
    return worker;
  }, options);
}
