// The page's own logic under Node's test runner: reading the engine's info
// and option lines, scores for White, variations in SAN, and the input ring
// the page shares with the engine (across two threads, as in the browser).
//   node --test web/test/units.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Worker } from 'node:worker_threads';

import ZentrikInputRing from '../../src/platform/input_ring.js';
import { missingFeatures, parseOption } from '../src/engine.js';
import { formatScore, parseInfo, variationSan, whiteScore, whiteShare } from '../src/uci_info.js';

test('info lines: the lines with a score and a variation, as the engine writes them', () => {
  const cases = [
    ['info score cp -10 depth 1 nodes 35067 time 555 multipv 1 pv g2f3  ',
     { score: { cp: -10 }, depth: 1, nodes: 35067, time: 555, multipv: 1, pv: ['g2f3'] }],
    ['info score mate 3 depth 7 nodes 1200 time 4 pv d1h5 g7g6 h5g6',
     { score: { mate: 3 }, depth: 7, nodes: 1200, time: 4, multipv: 1, pv: ['d1h5', 'g7g6', 'h5g6'] }],
    ['info depth 9 seldepth 12 multipv 2 score cp 31 lowerbound nodes 5 pv e2e4',
     { depth: 9, seldepth: 12, multipv: 2, score: { cp: 31 }, nodes: 5, pv: ['e2e4'] }],
    ['info depth 4 time 697 nodes 524288 nps 752207 hashfull 4', null],
    ['info currmovenumber 1 currmove g1f3 ', null],
    ['info string score cp 5 depth 1 pv e2e4', null],
    ['bestmove e2e4 ponder e7e5', null],
  ];
  for (const [line, expected] of cases) assert.deepEqual(parseInfo(line), expected, line);
});

test('scores: turned to White, written in pawns or as mates, and the bar share', () => {
  assert.deepEqual(whiteScore({ cp: 35 }, 'w'), { cp: 35 });
  assert.deepEqual(whiteScore({ cp: 35 }, 'b'), { cp: -35 });
  assert.deepEqual(whiteScore({ mate: 2 }, 'b'), { mate: -2 });
  const texts = [[{ cp: 35 }, '+0.35'], [{ cp: -120 }, '-1.20'], [{ cp: 0 }, '0.00'], [{ mate: 3 }, '#3'],
                 [{ mate: -1 }, '#-1']];
  for (const [score, text] of texts) assert.equal(formatScore(score), text);
  assert.equal(whiteShare({ cp: 0 }), 50);
  assert.ok(whiteShare({ cp: 150 }) > 60 && whiteShare({ cp: 150 }) < 80);
  assert.ok(Math.abs(whiteShare({ cp: -150 }) + whiteShare({ cp: 150 }) - 100) < 1e-9);
  assert.equal(whiteShare({ mate: 4 }), 100);
  assert.equal(whiteShare({ mate: -4 }), 0);
});

test('variations in SAN with move numbers, stopping at a move chess.js refuses', () => {
  const start = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
  assert.equal(variationSan(start, ['e2e4', 'e7e5', 'g1f3']), '1. e4 e5 2. Nf3');
  const black = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1';
  assert.equal(variationSan(black, ['c7c5', 'g1f3']), '1... c5 2. Nf3');
  assert.equal(variationSan(start, ['e2e4', 'e2e4', 'g1f3']), '1. e4');
  const promotion = '8/P7/8/8/8/8/8/k6K w - - 0 1';
  assert.equal(variationSan(promotion, ['a7a8q', 'a1b2']), '1. a8=Q+ Kb2');
  const castling = 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1';
  assert.equal(variationSan(castling, ['e1g1', 'e8c8']), '1. O-O O-O-O');
});

test('option lines of the handshake', () => {
  assert.deepEqual(parseOption('option name Hash type spin default 64 min 1 max 8192'),
                   { name: 'Hash', type: 'spin', default: '64', min: 1, max: 8192, vars: [] });
  assert.deepEqual(parseOption('option name FEN_Export type combo default Standard var Arena var X-FEN var Standard'),
                   { name: 'FEN_Export', type: 'combo', default: 'Standard', vars: ['Arena', 'X-FEN', 'Standard'] });
  assert.deepEqual(parseOption('option name UCI_Elo type spin default 1500 min 800 max 2800'),
                   { name: 'UCI_Elo', type: 'spin', default: '1500', min: 800, max: 2800, vars: [] });
  assert.equal(parseOption('option name Clear Hash type button').name, 'Clear Hash');
  assert.equal(parseOption('id name Zentrik'), null);
});

test('missing browser features are named', () => {
  const full = { WebAssembly: {}, Worker() {}, SharedArrayBuffer() {}, Atomics: {}, crossOriginIsolated: true };
  assert.deepEqual(missingFeatures(full), []);
  assert.deepEqual(missingFeatures({ ...full, SharedArrayBuffer: undefined }), ['SharedArrayBuffer']);
  assert.deepEqual(missingFeatures({ ...full, crossOriginIsolated: false }), ['cross-origin isolation']);
  assert.deepEqual(missingFeatures({ ...full, WebAssembly: undefined }), ['WebAssembly']);
});

test('the input ring hands over every byte in order, across its end, until closed', () => {
  const ring = ZentrikInputRing.views(ZentrikInputRing.create());
  const target = new Uint8Array(100000);
  let received = 0;
  // Total written crosses the ring's size several times; counters wrap.
  for (let round = 0; round < 5; ++round) {
    const bytes = new Uint8Array(40000).map((_, i) => (round * 7 + i) & 255);
    let at = 0;
    while (received < bytes.length) {
      at += ZentrikInputRing.write(ring, bytes, at);
      assert.ok(ZentrikInputRing.waiting(ring) > 0);
      const n = ZentrikInputRing.read(ring, target, 0, 30000);
      for (let i = 0; i < n; ++i) assert.equal(target[i], (round * 7 + received + i) & 255);
      received += n;
    }
    assert.equal(received, 40000);
    received = 0;
  }
  assert.equal(ZentrikInputRing.waiting(ring), 0);
  assert.equal(ZentrikInputRing.closed(ring), false);
  ZentrikInputRing.write(ring, new Uint8Array([1, 2, 3]), 0);
  ZentrikInputRing.close(ring);
  assert.equal(ZentrikInputRing.read(ring, target, 0, 10), 3);
  assert.equal(ZentrikInputRing.read(ring, target, 0, 10), 0);
});

test('the ring refuses what does not fit, and a blocked reader wakes for the next write', async () => {
  const buffer = ZentrikInputRing.create();
  const ring = ZentrikInputRing.views(buffer);
  const big = new Uint8Array(70000).fill(9);
  assert.equal(ZentrikInputRing.write(ring, big, 0), 1 << 16);
  assert.equal(ZentrikInputRing.write(ring, big, 1 << 16), 0);
  ZentrikInputRing.read(ring, new Uint8Array(1 << 16), 0, 1 << 16);

  // A reader thread blocks in read() (Atomics.wait) until the line comes.
  const reader = new Worker(
    `const { parentPort, workerData } = require('worker_threads');
     const ZentrikInputRing = require(workerData.ring);
     const ring = ZentrikInputRing.views(workerData.buffer);
     const target = new Uint8Array(64);
     const n = ZentrikInputRing.read(ring, target, 0, 64);
     parentPort.postMessage(Buffer.from(target.subarray(0, n)).toString());`,
    { eval: true, workerData: { buffer, ring: new URL('../../src/platform/input_ring.js', import.meta.url).pathname } });
  const line = new Promise((resolve, reject) => {
    reader.once('message', resolve);
    reader.once('error', reject);
  });
  await new Promise((resolve) => setTimeout(resolve, 50));
  ZentrikInputRing.write(ring, new TextEncoder().encode('stop\n'), 0);
  assert.equal(await line, 'stop\n');
  await reader.terminate();
});

test("the ring's writer queues what does not fit, in order, and closes once all is in", async () => {
  const buffer = ZentrikInputRing.create();
  const ring = ZentrikInputRing.views(buffer);
  const writer = ZentrikInputRing.writer(ring);
  // Three arrays, together more than twice the ring's 64 KB.
  const sizes = [50000, 70000, 30000];
  const total = sizes.reduce((a, b) => a + b, 0);
  const done = [];
  let start = 0;
  for (const [k, size] of sizes.entries()) {
    const first = start;
    writer.push(new Uint8Array(size).map((_, i) => (first + i) % 251), () => done.push(k));
    start += size;
  }
  writer.close();
  // Only the first array and part of the second fit before any read.
  assert.deepEqual(done, [0]);
  assert.equal(writer.pending(), total - (1 << 16));
  assert.equal(ZentrikInputRing.closed(ring), false);

  // A reader thread takes everything, slowly, until the ring is closed.
  const reader = new Worker(
    `const { parentPort, workerData } = require('worker_threads');
     const ZentrikInputRing = require(workerData.ring);
     const ring = ZentrikInputRing.views(workerData.buffer);
     const target = new Uint8Array(9000);
     let got = 0, wrong = -1, n;
     while ((n = ZentrikInputRing.read(ring, target, 0, target.length)) > 0) {
       for (let i = 0; i < n; ++i) if (wrong < 0 && target[i] !== (got + i) % 251) wrong = got + i;
       got += n;
       Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);
     }
     parentPort.postMessage({ got, wrong });`,
    { eval: true, workerData: { buffer, ring: new URL('../../src/platform/input_ring.js', import.meta.url).pathname } });
  const result = await new Promise((resolve, reject) => {
    reader.once('message', resolve);
    reader.once('error', reject);
  });
  assert.deepEqual(result, { got: total, wrong: -1 });
  assert.deepEqual(done, [0, 1, 2]);
  assert.equal(writer.pending(), 0);
  await reader.terminate();
});
