// Zentrik in the browser: the WebAssembly engine in a Web Worker. The page
// must be cross-origin isolated (it needs SharedArrayBuffer), and the
// files of dist/ (engine-worker.js, zentrik.js, zentrik.worker.js,
// zentrik.wasm) served
// together: by default beside this module, or at options.url.
import { webWorker } from './core.js';
import { makeEngine } from './engine.js';

export default function zentrik(options = {}) {
  // A bundle that is no ES module (esbuild's iife) has no import.meta.url:
  // the folder must then be given.
  const here = import.meta.url;
  if (!options.url && !here) return Promise.reject(new Error('zentrik: give the URL of the dist/ folder as { url }'));
  const base = options.url ? new URL(options.url, globalThis.location && globalThis.location.href) : new URL('./dist/', here);
  const folder = base.href.endsWith('/') ? base.href : `${base.href}/`;
  return makeEngine(webWorker(`${folder}engine-worker.js`), options);
}
