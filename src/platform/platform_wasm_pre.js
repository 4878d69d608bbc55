// The JavaScript half of the WebAssembly platform layer, run before the
// engine's module starts (on its main thread, and again in each of its
// threads' workers). It supplies the engine's standard input as a
// ZentrikInputRing (input_ring.js, included just before this file) in the
// engine's own memory, filled when the engine first reads its input:
//  - in a Web Worker the page creates a ring of its own and hands it over
//    as Module.zentrikRing before loading the engine;
//  - under Node a thread of its own copies the process's real standard
//    input.
// Under Node the host's files are also made visible at their own paths, so
// that "node zentrik.js perftsuite tests/data/standard.txt out.txt" reads and
// writes where a native engine would.
var zentrikOnNode =
  typeof process === 'object' && typeof process.versions === 'object' &&
  typeof process.versions.node === 'string';

if (zentrikOnNode && !Module['ENVIRONMENT_IS_PTHREAD']) {
  // The loader would fetch() the .wasm by its file path, which Node's fetch
  // refuses; reading it here skips that.
  if (!Module.wasmBinary) {
    Module.wasmBinary = require('fs').readFileSync(require('path').join(__dirname, 'zentrik.wasm'));
  }

  Module.preRun = [].concat(Module.preRun || [], function () {
    var fs = require('fs');
    fs.readdirSync('/').forEach(function (name) {
      if (name === 'dev' || name === 'proc' || name === 'sys') return;
      var hostPath = '/' + name;
      try {
        if (!fs.statSync(hostPath).isDirectory()) return;
        if (!FS.analyzePath(hostPath).exists) FS.mkdir(hostPath);
        FS.mount(NODEFS, { root: hostPath }, hostPath);
      } catch (e) {
        // An unreadable or special top-level entry stays out of view.
      }
    });
    FS.chdir(process.cwd());
  });
}

// Fills the engine's own ring (in its memory at `address`, read by the
// engine's input thread) from where its input comes: in a Web Worker from
// the ring the page handed over as Module.zentrikRing; under Node from the
// process's standard input, copied by a thread of its own. Runs on the
// module's main thread, which never blocks: the engine itself runs on
// threads of its own.
function zentrikStartInput(address) {
  var buffer = wasmMemory.buffer;
  var ring = ZentrikInputRing.views(buffer, address);
  if (Module.zentrikRing) {
    ZentrikInputRing.relay(ZentrikInputRing.views(Module.zentrikRing), ring);
    return;
  }
  if (!zentrikOnNode) {
    ZentrikInputRing.close(ring);
    return;
  }
  var threads = require('worker_threads');
  // The reader thread (given the ring's code as source text) copies the
  // process's standard input into the ring as it arrives, pausing while the
  // ring is full; the end of input, or an error, closes the ring. A pipe or
  // terminal is read through the event loop, never by a read waiting in the
  // thread pool: Node lets the process exit (at "quit") only once no such
  // read is pending.
  var feeder = new threads.Worker(
    'var ZentrikInputRing = (' + zentrikMakeInputRing.toString() + ')();' +
      'var data = require("worker_threads").workerData;' +
      'var ring = ZentrikInputRing.views(data.buffer, data.address);' +
      'var fs = require("fs"), tty = require("tty"), kind = fs.fstatSync(0);' +
      'var input = tty.isatty(0) ? new tty.ReadStream(0)' +
      '  : kind.isFIFO() || kind.isSocket() ? new (require("net").Socket)({ fd: 0, readable: true, writable: false })' +
      '  : fs.createReadStream(null, { fd: 0, autoClose: false });' +
      'var writer = ZentrikInputRing.writer(ring);' +
      'function resume() { input.resume(); }' +
      'input.on("data", function (chunk) { input.pause(); writer.push(chunk, resume); });' +
      'input.on("end", function () { writer.close(); });' +
      'input.on("error", function () { writer.close(); });',
    { eval: true, workerData: { buffer: buffer, address: address }, stdin: false }
  );
  feeder.unref();
  Module.zentrikFeeder = feeder;
}
