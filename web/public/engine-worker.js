// The engine's Web Worker: runs the WebAssembly engine (zentrik.js,
// zentrik.wasm and zentrik.worker.js, its threads' script, beside this
// file). The first message brings the shared ring
// the engine reads its standard input from, and optionally the engine's
// command-line arguments (["bench"] runs the node bench). Every line the
// engine writes goes back to the page as a message, after a "ready" once
// the engine runs.
self.onmessage = function (event) {
  self.onmessage = null;
  var setup = event.data || {};
  self.Module = {
    zentrikRing: setup.ring,
    // The engine's threads load the engine's script, not this one.
    mainScriptUrlOrBlob: 'zentrik.js',
    arguments: setup.args || [],
    print: function (line) {
      postMessage({ type: 'out', line: line });
    },
    printErr: function (line) {
      postMessage({ type: 'err', line: line });
    },
    onRuntimeInitialized: function () {
      postMessage({ type: 'ready' });
    },
    onExit: function (code) {
      postMessage({ type: 'exit', code: code });
    },
    onAbort: function (what) {
      postMessage({ type: 'abort', what: String(what) });
    },
  };
  importScripts('zentrik.js');
};
