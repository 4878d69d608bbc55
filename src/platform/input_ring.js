// The engine's standard input under WebAssembly: a byte ring in a
// SharedArrayBuffer with one writer (the page, or under Node a thread reading
// the real standard input) and one reader (the engine, which may block on it
// with Atomics.wait). The engine's glue includes this file; the page imports
// it for the writing side, so both ends share one layout and both writers
// (the page's, Node's reader thread) one way to wait for room (`writer`).
//
// Layout: four 32-bit control words, then RING_BYTES bytes of data.
//   [0] bytes written so far, [1] bytes read so far (both wrapping totals,
//   their difference is what waits), [2] 1 once the writer has closed.
function zentrikMakeInputRing() {
  var WRITTEN = 0;
  var READ = 1;
  var CLOSED = 2;
  var HEADER_BYTES = 16;
  var RING_BYTES = 1 << 16;
  var MASK = RING_BYTES - 1;

  function create() {
    return new SharedArrayBuffer(HEADER_BYTES + RING_BYTES);
  }

  function views(buffer) {
    return {
      control: new Int32Array(buffer, 0, 4),
      data: new Uint8Array(buffer, HEADER_BYTES, RING_BYTES),
    };
  }

  function waiting(ring) {
    return (Atomics.load(ring.control, WRITTEN) - Atomics.load(ring.control, READ)) | 0;
  }

  // Copies as many bytes of `bytes` (from `offset`) as there is room for and
  // returns how many went in; the reader is woken when any did.
  function write(ring, bytes, offset) {
    var written = Atomics.load(ring.control, WRITTEN);
    var room = RING_BYTES - ((written - Atomics.load(ring.control, READ)) | 0);
    var n = Math.min(room, bytes.length - offset);
    for (var i = 0; i < n; ++i) ring.data[(written + i) & MASK] = bytes[offset + i];
    if (n > 0) {
      Atomics.store(ring.control, WRITTEN, (written + n) | 0);
      Atomics.notify(ring.control, WRITTEN);
    }
    return n;
  }

  function close(ring) {
    Atomics.store(ring.control, CLOSED, 1);
    Atomics.notify(ring.control, WRITTEN);
  }

  function closed(ring) {
    return Atomics.load(ring.control, CLOSED) !== 0;
  }

  // Blocks (Atomics.wait: a worker or Node only) until a byte waits or the
  // writer has closed, then copies up to `size` bytes into `target` at
  // `offset`. Returns the count, 0 once the ring is closed and empty.
  function read(ring, target, offset, size) {
    for (;;) {
      var written = Atomics.load(ring.control, WRITTEN);
      var done = Atomics.load(ring.control, READ);
      var n = Math.min((written - done) | 0, size);
      if (n > 0) {
        for (var i = 0; i < n; ++i) target[offset + i] = ring.data[(done + i) & MASK];
        Atomics.store(ring.control, READ, (done + n) | 0);
        Atomics.notify(ring.control, READ);
        return n;
      }
      if (closed(ring)) return 0;
      Atomics.wait(ring.control, WRITTEN, written);
    }
  }

  // Blocks until the ring has room again after a write that did not fit.
  function waitForRoom(ring) {
    var done = Atomics.load(ring.control, READ);
    if (((Atomics.load(ring.control, WRITTEN) - done) | 0) < RING_BYTES) return;
    Atomics.wait(ring.control, READ, done);
  }

  // The writing side for a writer that must not block (the page's main
  // thread, Node's event loop): byte arrays queued in order, each written
  // as far as the ring has room and the rest retried every millisecond
  // while the reader makes room. push's `done`, when given, is called once
  // that array is wholly in the ring; close closes the ring once everything
  // queued is in.
  function writer(ring) {
    var queue = [];
    var at = 0; // bytes of queue[0] already in the ring
    var retry = null;
    var flushing = false;
    var closing = false;

    function flush() {
      retry = null;
      flushing = true;
      while (queue.length > 0) {
        var head = queue[0];
        at += write(ring, head.bytes, at);
        if (at < head.bytes.length) {
          retry = setTimeout(flush, 1);
          break;
        }
        queue.shift();
        at = 0;
        if (head.done) head.done();
      }
      flushing = false;
      if (queue.length === 0 && closing) close(ring);
    }

    return {
      push: function (bytes, done) {
        queue.push({ bytes: bytes, done: done });
        if (retry === null && !flushing) flush();
      },
      close: function () {
        closing = true;
        if (retry === null && !flushing) flush();
      },
      // Bytes queued that are not in the ring yet.
      pending: function () {
        var n = 0;
        for (var i = 0; i < queue.length; ++i) n += queue[i].bytes.length;
        return n - at;
      },
    };
  }

  return {
    create: create,
    views: views,
    waiting: waiting,
    write: write,
    close: close,
    closed: closed,
    read: read,
    waitForRoom: waitForRoom,
    writer: writer,
  };
}
var ZentrikInputRing = zentrikMakeInputRing();

// Imported by the page's bundle (and Node's tests) as a module; inside the
// engine's glue, where Module is defined, it is a plain script.
if (typeof module === 'object' && module.exports && typeof Module === 'undefined') {
  module.exports = ZentrikInputRing;
}
