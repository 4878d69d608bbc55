// The page's own logic under Node's test runner: reading the engine's info
// and option lines, scores for White, variations in SAN, the move tree and
// its PGN, the clocks, the review's judgements and accuracies, the opening
// names, the saved page and links, the search the director wants, and the
// input ring the page shares with the engine (across two threads, as in the
// browser).
//   node --test web/test/units.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Worker } from 'node:worker_threads';

import ZentrikInputRing from '../../src/platform/input_ring.js';
import { missingFeatures, parseOption } from '../src/engine.js';
import { readFileSync } from 'node:fs';

import { checkFlag, formatClock, goArgs, newClock, pauseClock, pressClock, startClock, timeLeft } from '../src/clock.js';
import { usesNetwork, wantedSearch } from '../src/director.js';
import { openingOf, openingTable } from '../src/openings.js';
import { accuracies, annotatedPgn, finalEval, judgeGame, judgeMove, moveAccuracy, searchedEval } from '../src/review.js';
import { Game, chess960BackRank, chess960Fen, positionFromFen, readEngineMove, variationSan } from '../src/rules.js';
import { linkHash, readLink, restoreState, savedState } from '../src/store.js';
import { Tree, gameFromPgn, treeFromPgn, treePgn } from '../src/tree.js';
import { formatRate, formatScore, parseInfo, parseInfoFields, whiteScore, whiteShare, whiteWdl } from '../src/uci_info.js';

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

test('variations in SAN with move numbers, stopping at a move that is not legal', () => {
  const start = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
  assert.equal(variationSan(start, ['e2e4', 'e7e5', 'g1f3']), '1. e4 e5 2. Nf3');
  const black = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1';
  assert.equal(variationSan(black, ['c7c5', 'g1f3']), '1... c5 2. Nf3');
  assert.equal(variationSan(start, ['e2e4', 'e2e4', 'g1f3']), '1. e4');
  const promotion = '8/P7/8/8/8/8/8/k6K w - - 0 1';
  assert.equal(variationSan(promotion, ['a7a8q', 'a1b2']), '1. a8=Q+ Kb2');
  const castling = 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1';
  assert.equal(variationSan(castling, ['e1g1', 'e8c8']), '1. O-O O-O-O');
  // The engine's Chess960 spelling (king takes rook) and the letter forms.
  assert.equal(variationSan(castling, ['e1h1', 'e8a8']), '1. O-O O-O-O');
  assert.equal(variationSan(castling, ['O-O-O', 'O-O']), '1. O-O-O O-O');
});

test('info fields: speed figures and win/draw/loss when the engine writes them', () => {
  assert.deepEqual(parseInfoFields('info depth 4 time 697 nodes 524288 nps 752207 hashfull 4'),
                   { depth: 4, time: 697, nodes: 524288, nps: 752207, hashfull: 4, pv: [] });
  const wdl = parseInfo('info depth 12 multipv 1 score cp 35 wdl 310 620 70 nodes 9 nps 5 hashfull 17 pv e2e4 e7e5');
  assert.deepEqual(wdl.wdl, [310, 620, 70]);
  assert.deepEqual(wdl.score, { cp: 35 });
  assert.deepEqual(wdl.pv, ['e2e4', 'e7e5']);
  assert.deepEqual(whiteWdl([310, 620, 70], 'b'), [70, 620, 310]);
  assert.equal(formatRate(1250000), '1.25 Mn/s');
  assert.equal(formatRate(830400), '830 kn/s');
});

test('Chess960 start positions: 960 different back ranks, number 518 the standard one', () => {
  const ranks = new Set();
  for (let n = 0; n < 960; ++n) {
    const rank = chess960BackRank(n);
    ranks.add(rank);
    const at = (piece) => [...rank].flatMap((p, i) => (p === piece ? [i] : []));
    const [b1, b2] = at('B');
    const [r1, r2] = at('R');
    const [k] = at('K');
    assert.ok((b1 + b2) % 2 === 1 && r1 < k && k < r2 && at('Q').length === 1 && at('N').length === 2, rank);
    assert.ok(new Game(chess960Fen(n), true).dests().size > 0);
  }
  assert.equal(ranks.size, 960);
  assert.equal(chess960BackRank(518), 'RNBQKBNR');
});

test('castling on the board: king onto its rook, or onto its castling square when unambiguous', () => {
  const cases = [
    // [FEN, chess960, orig, dest, the engine's move or null]
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', false, 'e1', 'g1', 'e1g1'],
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', false, 'e1', 'h1', 'e1g1'],
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', false, 'e1', 'c1', 'e1c1'],
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', false, 'e1', 'f1', 'e1f1'],
    // Chess960, king b1, rooks a1 and h1: c1 is both the queen-side
    // castling square and an ordinary king step, so it stays the step;
    // g1 is only the king-side castling square; d1 is neither.
    ['rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1', true, 'b1', 'a1', 'b1a1'],
    ['rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1', true, 'b1', 'c1', 'b1c1'],
    ['rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1', true, 'b1', 'h1', 'b1h1'],
    ['rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1', true, 'b1', 'g1', 'b1h1'],
    ['rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1', true, 'b1', 'd1', null],
    // Not castling: a promotion takes the piece chosen, a blocked king no
    // castling square.
    ['4k3/P7/8/8/8/8/8/4K3 w - - 0 1', false, 'a7', 'a8', 'a7a8q'],
    ['r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1', false, 'e1', 'g1', null],
  ];
  for (const [fen, chess960, orig, dest, expected] of cases) {
    const game = new Game(fen, chess960);
    const move = game.boardMove(orig, dest, 'queen');
    assert.equal(move && game.uci(move, game.pos), expected, `${fen} ${orig}-${dest}`);
  }
  const game = new Game('rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1', true);
  game.play(game.boardMove('b1', 'g1'));
  assert.equal(game.sans[0], 'O-O');
  assert.equal(game.fen(), 'rk5r/8/8/8/8/8/8/R4RK1 b kq - 1 1');
  assert.equal(game.positionCommand(), 'position fen rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1 moves b1h1');
  assert.equal(game.engineMove('b8a8').from, 57);
  const promotion = new Game('4k3/P7/8/8/8/8/8/4K3 w - - 0 1');
  assert.equal(promotion.uci(promotion.boardMove('a7', 'a8', 'knight'), promotion.pos), 'a7a8n');
});

test('FENs refused with a reason: impossible castling rights, Chess960 castling in standard chess', () => {
  const refused = [
    ['bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRK1 w KQkq - 0 1', true, /impossible castling rights.*h1/],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1', false, /impossible castling rights.*h1/],
    ['bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1', false, /Chess960 switch/],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1', false, /board cannot be read/],
    ['4k3/8/8/8/8/8/4R3/4K3 w - - 0 1', false, /not to move is in check/],
  ];
  for (const [fen, chess960, reason] of refused) {
    const result = positionFromFen(fen, chess960);
    assert.ok(result instanceof Error && reason.test(result.message), `${fen}: ${result.message}`);
  }
  assert.ok(!(positionFromFen('bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1', true) instanceof Error));
});

test('PGN reading: the moves, and the move that cannot be read or played named with its number', () => {
  const good = gameFromPgn('[Event "x"]\n\n1. e4 {a comment} e5 (1... c5 2. Nf3) 2. Nf3?! $2 Nc6 3. Bb5 a6 1-0');
  assert.deepEqual(good.game.sans, ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6']);
  const chess960 = gameFromPgn('[Variant "Chess960"]\n[FEN "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1"]\n\n1. O-O O-O-O *');
  assert.equal(chess960.game.chess960, true);
  assert.equal(chess960.game.positionCommand(), 'position fen rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1 moves b1h1 b8a8');
  const bad = [
    ['1. e4 e5 2. Ke3 Nc6', /^move 2\. Ke3 is not legal/],
    ['1. e4 e5 2. Nf3 Qxz9', /^move 2\.\.\. Qxz9 cannot be read/],
    ['hello', /^move 1\. hello cannot be read/],
    ['[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n1. e4', /start position cannot be read/],
    ['', /no/],
  ];
  for (const [text, message] of bad) {
    const result = gameFromPgn(text);
    assert.ok(result instanceof Error && message.test(result.message), `${text}: ${result.message}`);
  }
});

test('review: loss in win chance, marks by threshold, the better move, the annotated PGN', () => {
  const { game, headers, tree } = gameFromPgn('[Result "1-0"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0');
  const cps = [30, 30, 30, 40, 40, 50, 900];
  const best = ['e2e4', 'g1f3', 'b1c3', 'g8f6', 'd1f3', 'g7g6', 'h5f7'];
  const evals = cps.map((cp, i) => searchedEval({ cp }, best[i], 10));
  evals.push(finalEval(game.positions[7]));
  assert.deepEqual(evals[7], { score: { mate: 0 }, white: 100 });
  const judged = judgeGame(game, evals);
  assert.deepEqual(judged.map((j) => (j.mark ? j.mark.nag : '')), ['', '', '', '', '', '??', '']);
  assert.equal(judged[5].better, 'g6');
  assert.ok(judged[5].loss > 15);
  const pgn = annotatedPgn(tree, headers, evals, judged);
  assert.match(pgn, /^\[Result "1-0"\]\n\n1\. e4 \{ \[%eval 0\.30\] \} 1\.\.\. e5/);
  assert.ok(pgn.split('\n').every((line) => line.length <= 80));
  assert.match(pgn.replace(/\s+/g, ' '), /3\.\.\. Nf6\?\? \{ \[%eval 9\.00\] Blunder \(-\d+% win chance\)\. g6 was best\. \}/);
  assert.match(pgn, /4\. Qxf7# 1-0\n$/);
  // The annotated PGN reads back as the same game.
  assert.deepEqual(gameFromPgn(pgn).game.sans, game.sans);
  const thresholds = [[4.9, ''], [5, '?!'], [10, '?'], [15, '??']];
  for (const [loss, nag] of thresholds) {
    const mark = judgeMove({ white: 60 }, { white: 60 - loss }, true).mark;
    assert.equal(mark ? mark.nag : '', nag, `loss ${loss}`);
    assert.equal(judgeMove({ white: 40 }, { white: 40 + loss }, false).mark?.nag ?? '', nag);
  }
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

test("the ring's writer drops what is queued once the reader is gone, and stops retrying", async () => {
  // On a thread of its own, so that a writer retrying for ever cannot keep
  // this test's process alive.
  const thread = new Worker(
    `const { parentPort, workerData } = require('worker_threads');
     const ZentrikInputRing = require(workerData.ring);
     const ring = ZentrikInputRing.views(ZentrikInputRing.create());
     const writer = ZentrikInputRing.writer(ring);
     const done = [];
     writer.push(new Uint8Array(100000), () => done.push(0));
     writer.push(new Uint8Array(10), () => done.push(1));
     const queued = writer.pending();
     writer.drop();
     const afterDrop = writer.pending();
     writer.push(new Uint8Array(10), () => done.push(2));
     const afterPush = writer.pending();
     // Room made in the ring after the drop must stay empty: no retry fills it.
     ZentrikInputRing.take(ring, new Uint8Array(1 << 16), 0, 1 << 16);
     // (Reported from setImmediate, where this wait's own timer is over.)
     setTimeout(() => setImmediate(() => parentPort.postMessage({
       queued, afterDrop, afterPush, refilled: ZentrikInputRing.waiting(ring), done,
       // Nor may a retry be left waiting: it would keep Node's event loop alive.
       timers: process.getActiveResourcesInfo().filter((what) => what === 'Timeout').length,
     })), 30);`,
    { eval: true, workerData: { ring: new URL('../../src/platform/input_ring.js', import.meta.url).pathname } });
  const result = await new Promise((resolve, reject) => {
    thread.once('message', resolve);
    thread.once('error', reject);
  });
  await thread.terminate();
  assert.deepEqual(result, { queued: 100010 - (1 << 16), afterDrop: 0, afterPush: 0, refilled: 0, done: [], timers: 0 });
});

test('move tree: side lines from an earlier position, promotion, deletion, and the PGN written and read back', () => {
  const tree = new Tree();
  const play = (node, ...ucis) => ucis.reduce((n, uci) => tree.play(n, readEngineMove(uci, n.pos)), node);
  const e4 = play(tree.root, 'e2e4');
  const main = play(e4, 'e7e5', 'g1f3');
  const side = play(e4, 'c7c5', 'g1f3', 'd7d6');
  // The same move again is the node there is, not a new one.
  assert.equal(play(e4, 'e7e5'), e4.children[0]);
  assert.equal(tree.size, 6);
  assert.deepEqual(tree.line(tree.end()).sans, ['e4', 'e5', 'Nf3']);
  assert.ok(tree.isMainline(main) && !tree.isMainline(side));
  assert.deepEqual(tree.indexes(side), [0, 1, 0, 0]);
  assert.equal(tree.follow([0, 1, 0, 0]), side);
  side.nags = [3];
  side.comments = ['the Sicilian'];
  const headers = new Map([['Result', '*']]);
  const pgn = treePgn(tree, headers);
  assert.equal(pgn, '[Result "*"]\n\n1. e4 e5 (1... c5 2. Nf3 d6!! { the Sicilian }) 2. Nf3 *\n');
  const read = treeFromPgn(pgn);
  assert.equal(treePgn(read.tree, headers), pgn);
  tree.promote(side);
  assert.equal(treePgn(tree, headers), '[Result "*"]\n\n1. e4 c5 (1... e5 2. Nf3) 2. Nf3 d6!! { the Sicilian } *\n');
  assert.equal(tree.remove(side), side.parent);
  assert.equal(tree.size, 5);
  assert.ok(!tree.node(side.id));
  // NAGs beyond the six marks, comments before a black move, nested lines.
  const rich = '1. e4 $14 { good } 1... e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) 2. Nf3?! *';
  assert.equal(treePgn(treeFromPgn(rich).tree, headers), '[Result "*"]\n\n1. e4 $14 { good } 1... e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) 2. Nf3?! *\n');
  // A move that cannot be played, in a side line, is named.
  assert.match(treeFromPgn('1. e4 e5 (1... c5 2. Ke3) 2. Nf3').message, /^move 2\. Ke3 is not legal/);
  assert.match(treeFromPgn('1. e4 (1. d4 Qxz9) e5').message, /^move 1\.\.\. Qxz9 cannot be read/);
});

test('clocks: time taken from the side that moved, its increment added, a flag that falls', () => {
  const clock = newClock('3+2');
  assert.deepEqual(clock.left, { w: 180000, b: 180000 });
  startClock(clock, 'w', 1000);
  assert.equal(timeLeft(clock, 'w', 6000), 175000);
  assert.equal(timeLeft(clock, 'b', 6000), 180000);
  assert.ok(pressClock(clock, 6000));
  assert.equal(clock.left.w, 177000);
  startClock(clock, 'b', 6000);
  assert.equal(goArgs(clock, 16000), 'wtime 177000 btime 170000 winc 2000 binc 2000');
  pauseClock(clock, 16000);
  assert.equal(timeLeft(clock, 'b', 99999), 170000);
  startClock(clock, 'b', 20000);
  assert.equal(checkFlag(clock, 20000 + 169999), null);
  assert.equal(checkFlag(clock, 20000 + 170000), 'b');
  assert.equal(clock.left.b, 0);
  // A move that comes after the flag fell does not save it.
  const late = newClock('1+0');
  startClock(late, 'w', 0);
  assert.equal(pressClock(late, 60001), false);
  assert.equal(late.flagged, 'w');
  assert.deepEqual(['0:00.0', '0:09.9', '0:10', '1:05', '15:00'], [0, 9950, 10000, 65000, 900000].map(formatClock));
});

test('accuracy: the mean of 100 e^(-loss/20) per player, and the average centipawn loss', () => {
  const { game } = gameFromPgn('1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0');
  const cps = [30, 30, 30, 40, 40, 50, 900];
  const evals = cps.map((cp) => searchedEval({ cp }, '0000', 10));
  evals.push(finalEval(game.positions[7]));
  const judged = judgeGame(game, evals);
  const figures = accuracies(game, evals, judged);
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const white = [0, 2, 4, 6].map((i) => moveAccuracy(judged[i].loss));
  const black = [1, 3, 5].map((i) => moveAccuracy(judged[i].loss));
  assert.ok(Math.abs(figures.w.accuracy - mean(white)) < 1e-9 && Math.abs(figures.b.accuracy - mean(black)) < 1e-9);
  assert.equal(figures.w.moves, 4);
  assert.equal(moveAccuracy(0), 100);
  assert.ok(Math.abs(moveAccuracy(20) - 100 / Math.E) < 1e-9);
  // Black lost 0, 0 and 850 centipawns; White gained or held every time,
  // and the mate counts as the cap (1000 against 900: no loss).
  assert.ok(Math.abs(figures.b.acpl - 850 / 3) < 1e-9, String(figures.b.acpl));
  assert.equal(figures.w.acpl, 0);
  assert.deepEqual(accuracies(game, [], []).w, { accuracy: null, acpl: null, moves: 0 });
});

test('opening names: the deepest named position of the line, found through transpositions too', () => {
  const table = openingTable(readFileSync('/usr/share/pgn-extract/eco.pgn', 'utf8'));
  assert.ok(Object.keys(table).length > 2000);
  const named = (text) => openingOf(table, gameFromPgn(text).game.positions);
  const ruy = named('1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 h6');
  assert.deepEqual([ruy.eco, ruy.ply], ['C93', 18]);
  assert.match(ruy.name, /^Ruy Lopez.*Smyslov/);
  // The Queen's Gambit Declined reached with the knight first.
  const qgd = named('1. d4 d5 2. c4 e6');
  const transposed = named('1. c4 e6 2. d4 d5');
  assert.equal(transposed.eco, qgd.eco);
  assert.equal(named('1. a3 a6 2. a4 a5 3. h3 h6').ply, 1);
});

test('the saved page and links: read back, and refused value by value when bad or hostile', () => {
  const { state } = restoreState(null);
  const tree = state.tree;
  const e4 = tree.play(tree.root, readEngineMove('e2e4', tree.root.pos));
  tree.play(e4, readEngineMove('e7e5', e4.pos));
  const c5 = tree.play(e4, readEngineMove('c7c5', e4.pos));
  state.node = c5;
  state.tab = 'analyse';
  state.settings.timeControl = '3+2';
  state.settings.evaluation = 'design';
  const back = restoreState(JSON.stringify(savedState(state)));
  assert.deepEqual(back.problems, []);
  assert.equal(back.state.tab, 'analyse');
  assert.equal(back.state.settings.timeControl, '3+2');
  assert.equal(back.state.settings.evaluation, 'design');
  assert.equal(back.state.tree.size, 3);
  assert.deepEqual(back.state.tree.line(back.state.node).sans, ['e4', 'c5']);
  const link = readLink(linkHash(state));
  assert.deepEqual(link.tree.line(link.node).sans, ['e4', 'c5']);
  const fenLink = readLink('#fen=8%2F8%2F8%2F8%2F8%2F8%2F4K3%2F4k3+w+-+-+0+1');
  assert.ok(fenLink instanceof Error, 'kings side by side');
  assert.equal(readLink('#fen=8/8/8/8/8/2k5/8/4K3 w - - 0 1').tree.startFen, '8/8/8/8/8/2k5/8/4K3 w - - 0 1');
  assert.equal(readLink(''), null);
  const hostile = [
    ['not JSON', '{"version": 1, "tab": ', ['the saved page']],
    ['another version', '{"version": 7}', ['the saved page']],
    ['bad values', JSON.stringify({ version: 1, tab: '<script>', settings: { side: 'x', thinkMs: 1e9, multipv: 2, seed: -1 } }),
     ['tab', 'side', 'thinkMs', 'seed']],
    ['a game that cannot be read', JSON.stringify({ version: 1, game: { pgn: '1. e4 e5 2. Ke3', path: [0, 0] } }),
     ['the game (move 2. Ke3 is not legal in that position)']],
    ['a path off the tree', JSON.stringify({ version: 1, game: { pgn: '1. e4 e5 *', path: [5, 'x', -1] } }), []],
  ];
  for (const [what, text, problems] of hostile) {
    const restored = restoreState(text);
    assert.deepEqual(restored.problems, problems, what);
    assert.equal(restored.state.settings.multipv, 2, what);
    assert.ok(restored.state.node === restored.state.tree.root || restored.state.tree.size > 0, what);
  }
  assert.ok(readLink(`#pgn=${'1. e4 '.repeat(100000)}`) instanceof Error);
  assert.match(readLink('#pgn=1.%20e4%20e5%202.%20Ke3').message, /^its game is refused: move 2\. Ke3/);
});

test('the search the page wants: the engine\'s move, the analysis, the review, or none; and its evaluation', () => {
  const { state } = restoreState(null);
  assert.equal(wantedSearch(state), null, 'the engine not ready');
  state.engine.ready = true;
  assert.equal(wantedSearch(state), null, 'the player to move');
  state.settings.side = 'b';
  assert.equal(wantedSearch(state).kind, 'play');
  state.failure = { node: state.node.id };
  assert.equal(wantedSearch(state), null, 'a failed search is not retried by itself');
  state.failure = null;
  state.result = { result: '1-0' };
  assert.equal(wantedSearch(state), null, 'the game is over');
  state.tab = 'analyse';
  assert.equal(wantedSearch(state), null);
  state.analysing = true;
  const analysis = wantedSearch(state);
  state.settings.multipv = 3;
  assert.notEqual(wantedSearch(state).key, analysis.key, 'a new number of lines restarts the analysis');
  state.review = { id: 1, running: true, evals: [] };
  assert.equal(wantedSearch(state).kind, 'review', 'a review runs first');
  assert.deepEqual([usesNetwork(state.settings, false), usesNetwork(state.settings, true)], [true, false]);
  state.settings.evaluation = 'design';
  assert.equal(usesNetwork(state.settings, false), false);
});
