// The engine's worker thread under Node: runs the WebAssembly engine
// (zentrik.js and zentrik.wasm beside this file) with its standard input
// read from the ring the main thread writes, and every line it writes sent
// back as a message. zentrik.js is compiled as a function of Module, so
// that its own "var Module" takes this one.
const { parentPort, workerData } = require('node:worker_threads');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const post = (message) => parentPort.postMessage(message);
const Module = {
  zentrikRing: workerData.ring,
  arguments: [],
  print: (line) => post({ type: 'out', line }),
  printErr: (line) => post({ type: 'err', line }),
  onRuntimeInitialized: () => post({ type: 'ready' }),
  onAbort: (what) => post({ type: 'abort', what: String(what) }),
};
const file = path.join(__dirname, 'zentrik.js');
const run = vm.compileFunction(fs.readFileSync(file, 'utf8'), ['Module', 'require', '__filename', '__dirname'], { filename: file });
run(Module, require, file, __dirname);
