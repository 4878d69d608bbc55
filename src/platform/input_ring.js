// The engine's standard input under WebAssembly: a byte ring in a
// SharedArrayBuffer with one writer and one reader, which may block on it
// with Atomics.wait. The page writes a ring of its own; the engine reads a
// ring in its own memory, filled from the page's ring (or under Node by a
// thread reading the real standard input). The engine's glue includes this
// file; the page imports it for the writing side, so all ends share one
// layout and both writers (the page's, Node's reader thread) one way to wait
// for room (`writer`).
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

  // A ring at `offset` bytes into the buffer (0: a buffer of its own).
  function views(buffer, offset) {
    var at = offset || 0;
    return {
      control: new Int32Array(buffer, at, 4),
      data: new Uint8Array(buffer, at + HEADER_BYTES, RING_BYTES),
    };
  }

  function roomLeft(ring) {
    return RING_BYTES - waiting(ring);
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

  // Copies up to `size` waiting bytes into `target` at `offset` without
  // waiting, and returns how many; the writer is woken when any were taken.
  function take(ring, target, offset, size) {
    var done = Atomics.load(ring.control, READ);
    var n = Math.min((Atomics.load(ring.control, WRITTEN) - done) | 0, size);
    if (n <= 0) return 0;
    for (var i = 0; i < n; ++i) target[offset + i] = ring.data[(done + i) & MASK];
    Atomics.store(ring.control, READ, (done + n) | 0);
    Atomics.notify(ring.control, READ);
    return n;
  }

  // Blocks (Atomics.wait: a worker or Node only) until a byte waits or the
  // writer has closed, then copies up to `size` bytes into `target` at
  // `offset`. Returns the count, 0 once the ring is closed and empty.
  function read(ring, target, offset, size) {
    for (;;) {
      var written = Atomics.load(ring.control, WRITTEN);
      var n = take(ring, target, offset, size);
      if (n > 0) return n;
      if (closed(ring)) return 0;
      Atomics.wait(ring.control, WRITTEN, written);
    }
  }

  // Moves what `from` holds into `to` as room allows, from a thread that
  // must not block (Atomics.waitAsync), until `from` is closed and empty;
  // then closes `to`.
  function relay(from, to) {
    var chunk = new Uint8Array(RING_BYTES);
    function later(control, index, value) {
      var w = Atomics.waitAsync(control, index, value);
      if (w.async) w.value.then(step);
      else setTimeout(step, 0);
    }
    function step() {
      for (;;) {
        var written = Atomics.load(from.control, WRITTEN);
        var space = roomLeft(to);
        if (space === 0) return later(to.control, READ, Atomics.load(to.control, READ));
        var n = take(from, chunk, 0, space);
        if (n > 0) {
          write(to, chunk.subarray(0, n), 0);
          continue;
        }
        // Closed after its last write: what came just before is taken first.
        if (closed(from)) {
          if (waiting(from) > 0) continue;
          return close(to);
        }
        return later(from.control, WRITTEN, written);
      }
    }
    step();
  }

  // The writing side for a writer that must not block (the page's main
  // thread, Node's event loop): byte arrays queued in order, each written
  // as far as the ring has room and the rest retried every millisecond
  // while the reader makes room. push's `done`, when given, is called once
  // that array is wholly in the ring; close closes the ring once everything
  // queued is in. Once the reader is gone for good (the engine ended or was
  // terminated) drop must be called: nothing would make room again, so
  // what is queued is dropped (its `done` never called), the retry ends and
  // later pushes are ignored.
  function writer(ring) {
    var queue = [];
    var at = 0; // bytes of queue[0] already in the ring
    var retry = null;
    var flushing = false;
    var closing = false;
    var dropped = false;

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
        if (dropped) return;
        queue.push({ bytes: bytes, done: done });
        if (retry === null && !flushing) flush();
      },
      close: function () {
        closing = true;
        if (retry === null && !flushing) flush();
      },
      drop: function () {
        dropped = true;
        queue = [];
        at = 0;
        if (retry !== null) clearTimeout(retry);
        retry = null;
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
    BYTES: HEADER_BYTES + RING_BYTES,  // the whole ring, control words included
    create: create,
    views: views,
    waiting: waiting,
    write: write,
    close: close,
    closed: closed,
    take: take,
    read: read,
    relay: relay,
    writer: writer,
  };
}
var ZentrikInputRing = zentrikMakeInputRing();

// Imported by the page's bundle (and Node's tests) as a module; inside the
// engine's glue, where Module is defined, it is a plain script.
if (typeof module === 'object' && module.exports && typeof Module === 'undefined') {
  module.exports = ZentrikInputRing;
}
