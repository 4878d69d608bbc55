// The page in a real browser: Debian's Chromium, headless, driven through
// puppeteer-core against the page as scripts/serve_web.py serves it.
//
//  - load: the time to the page's load event and to the engine's readiness
//    (a benchmark line, not a bound);
//  - play: 8 moves of a game clicked on the board square by square, as a
//    person plays them; every engine reply (the last four at the weakest
//    UCI_Elo, when the engine offers it) must be legal in the page's
//    position and arrive within its thinking time plus 1 s; then take back,
//    flip, the PGN, and a new game as Black that the engine opens;
//  - Chess960: the switch starts a game from one of the 960 and sets
//    UCI_Chess960; a game where the king castles by a click onto its rook;
//  - threads: the setting's range and default, and its setoption;
//  - analysis: a middlegame FEN with MultiPV 2 must show two lines of
//    growing depth within 3 s, an arrow per line on the board, the speed
//    figures, the win/draw/loss bar when the engine offers UCI_ShowWDL, and
//    "Stop" must bring "bestmove" at once;
//  - bad FENs (ones the page refuses, impossible Chess960 castling, one only
//    the engine refuses) must show an error and leave the board as it was;
//  - review: a short game with a blunder gets a graph of plies + 1 points,
//    the blunder marked with the better move, the annotated PGN, and a click
//    on the graph shows that position (screenshot build/web/review.png);
//    bad PGNs name the move and leave the board; a 500-move game shows its
//    progress and stops at once;
//  - limited strength (when the engine offers UCI_Seed): two games from the
//    same moves differ, two with the same seed do not;
//  - the npm package in a page bundled with esbuild ("import zentrik from
//    'zentrik'"): the handshake and a search through its engine object;
//  - the same page served without the isolation headers must say what the
//    browser lacks.
// Any console error, page error or unhandled rejection, in the page or in
// the engine's worker, fails the run. A screenshot goes to
// build/web/screenshot.png.
//
//   node test/browser_test.mjs [--chromium /usr/bin/chromium]
//   node test/browser_test.mjs --review-bench   also times a 40-move review
//                                                at 1 s a position, 4 threads
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { build } from 'esbuild';
import { chess960BackRank } from '../src/rules.js';
import { chromiumPath, launchChromium } from './chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const screenshot = join(root, 'build', 'web', 'screenshot.png');
const reviewShot = join(root, 'build', 'web', 'review.png');
const reviewBench = process.argv.includes('--review-bench');
const chromium = chromiumPath();

const THINK_MS = 500;
const MIDDLEGAME = 'r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1';
// Moves the test prefers for White, in order, when they are legal.
const PREFERRED = ['e2e4', 'g1f3', 'f1c4', 'e1g1', 'd2d3', 'b1c3', 'c1e3', 'a2a3', 'h2h3', 'd1e2', 'f1e1', 'a1d1'];

class Failure extends Error {}
const check = (condition, text) => {
  if (!condition) throw new Failure(text);
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function serve(extra = []) {
  const port = await freePort();
  const child = spawn('python3', [join(root, 'scripts', 'serve_web.py'), '--port', String(port), ...extra], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', (code) => reject(new Error(`the server ended (${code})`)));
  });
  return { url: `http://127.0.0.1:${port}/`, child };
}

// Every console error, page error and unhandled rejection, of the page and
// of its workers.
function watchErrors(page, errors) {
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('workercreated', (worker) => {
    worker.on('console', (message) => {
      if (message.type() === 'error') errors.push(`worker console: ${message.text()}`);
    });
  });
  page.on('requestfailed', (request) => errors.push(`request failed: ${request.url()}`));
  page.evaluateOnNewDocument(() => {
    window.addEventListener('unhandledrejection', (event) => {
      console.error(`unhandled rejection: ${event.reason}`);
    });
  });
}

async function waitFor(page, predicate, timeoutMs, what, ...args) {
  try {
    await page.waitForFunction(predicate, { timeout: timeoutMs, polling: 10 }, ...args);
  } catch {
    throw new Failure(`${what} within ${timeoutMs} ms`);
  }
}

// The centre of a square on screen, for the board's orientation.
async function squareCentre(page, square) {
  const box = await page.$eval('cg-container', (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  const white = await page.$eval('.cg-wrap', (el) => el.classList.contains('orientation-white'));
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]);
  const column = white ? file : 7 - file;
  const row = white ? 8 - rank : rank - 1;
  return { x: box.x + ((column + 0.5) * box.w) / 8, y: box.y + ((row + 0.5) * box.h) / 8 };
}

async function clickSquare(page, square) {
  const { x, y } = await squareCentre(page, square);
  await page.mouse.click(x, y);
}

async function play(page) {
  await page.select('#think-time', String(THINK_MS));
  // Full strength for the first four replies, then the weakest Elo when
  // the engine offers UCI_Elo.
  const elo = await page.$eval('#strength-row', (row) => {
    const values = [...row.querySelectorAll('option')].map((o) => o.value);
    return row.hidden ? null : values[values.length - 1];
  });
  for (let n = 1; n <= 8; ++n) {
    if (n === 5 && elo) await page.select('#strength', elo);
    await waitFor(page, () => window.zentrikPage.turn() === 'w' && !window.zentrikPage.thinking(), 5000,
                  `move ${n}: the board is not ready for White`);
    const legal = await page.evaluate(() => window.zentrikPage.legalUci());
    const ownMoves = legal.filter((m) => m.length === 4);
    const move = PREFERRED.find((m) => ownMoves.includes(m)) || ownMoves[0];
    check(move, `move ${n}: no legal move to play`);
    const before = await page.evaluate(() => window.zentrikPage.record.length);
    await clickSquare(page, move.slice(0, 2));
    await clickSquare(page, move.slice(2, 4));
    await waitFor(page, (m, b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'user-move' && e.uci === m),
                  1000, `move ${n}: the click on ${move} was not taken as a move`, move, before);
    await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'reply'), THINK_MS + 1500,
                  `move ${n}: no engine reply`, before);
    const [played, reply] = await page.evaluate((b) => {
      const events = window.zentrikPage.record.slice(b);
      return [events.find((e) => e.type === 'user-move'), events.find((e) => e.type === 'reply')];
    }, before);
    check(reply.legal, `move ${n}: the engine's reply ${reply.uci} is not legal in the page's position`);
    const ms = reply.t - played.t;
    check(ms <= THINK_MS + 1000, `move ${n}: the reply took ${ms.toFixed(0)} ms for a ${THINK_MS} ms move`);
    const history = await page.evaluate(() => window.zentrikPage.history());
    check(history.length === 2 * n, `move ${n}: ${history.length} plies in the game`);
    console.log(`  move ${n}: ${move}, reply ${reply.uci} after ${ms.toFixed(0)} ms`);
  }
  if (elo) {
    const sent = await page.evaluate(() => window.zentrikPage.record.filter((e) => e.type === 'sent').map((e) => e.command));
    check(sent.includes('setoption name UCI_LimitStrength value true') && sent.includes(`setoption name UCI_Elo value ${elo}`),
          `the strength Elo ${elo} was not set: ${sent.filter((c) => c.startsWith('setoption')).join(', ')}`);
    console.log(`  replies 5 to 8 at UCI_Elo ${elo}`);
  }
  const pgn = await page.$eval('#pgn', (el) => el.value.replace(/\s+/g, ' '));
  check(/ 1\. e4 /.test(pgn) && pgn.includes(' 8. '), `the PGN lacks the moves:\n${pgn}`);
  const moves = await page.$$eval('#moves .san', (els) => els.length);
  check(moves === 16, `the move list shows ${moves} moves`);

  await page.click('#take-back');
  await waitFor(page, () => window.zentrikPage.history().length === 14 && window.zentrikPage.turn() === 'w', 2000,
                'take back: the game is not back at White\'s 8th move');
  await page.click('#flip');
  await waitFor(page, () => document.querySelector('.cg-wrap').classList.contains('orientation-black'), 1000,
                'flip: the board is not seen from Black');
  await page.click('#flip');

  // As Black, after a new game: the engine opens, the board seen from Black.
  const before = await page.evaluate(() => window.zentrikPage.record.length);
  await page.select('#side', 'b');
  await page.click('#new-game');
  await waitFor(page, (b) => window.zentrikPage.history().length === 1 && window.zentrikPage.turn() === 'b' &&
                  window.zentrikPage.record.slice(b).some((e) => e.type === 'reply' && e.legal), THINK_MS + 1500,
                'as Black: the engine\'s first move', before);
  const black = await page.$eval('.cg-wrap', (el) => el.classList.contains('orientation-black'));
  check(black, 'as Black: the board is not seen from Black');
  await page.select('#side', 'w');
}

async function analyse(page) {
  await page.click('#tab-analyse');
  await page.$eval('#fen-input', (el) => (el.value = ''));
  await page.type('#fen-input', MIDDLEGAME);
  await page.click('#load-fen');
  await waitFor(page, (fen) => window.zentrikPage.fen() === fen, 2000, 'the middlegame FEN was not loaded', MIDDLEGAME);
  await page.select('#multipv', '2');
  const before = await page.evaluate(() => window.zentrikPage.record.length);
  await page.click('#analyse');
  await waitFor(page, (b) => {
    const infos = window.zentrikPage.record.slice(b).filter((e) => e.type === 'info');
    const rows = document.querySelectorAll('#lines tbody tr').length;
    const grew = (k) => {
      const depths = infos.filter((e) => e.multipv === k).map((e) => e.depth);
      return depths.length > 1 && depths[depths.length - 1] > depths[0];
    };
    return rows === 2 && grew(1) && grew(2);
  }, 3000, 'two analysis lines of growing depth', before);
  const rows = await page.$$eval('#lines tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  for (const [depth, score, line] of rows) {
    check(/^\d+$/.test(depth) && /^([+-]?\d+\.\d\d|#-?\d+)$/.test(score) && /^1\. \S+/.test(line),
          `an analysis row reads "${depth} | ${score} | ${line}"`);
  }
  console.log(`  lines: ${rows.map((r) => r.join(' ')).join(' / ')}`);
  await sleep(1000);
  // An arrow on the board for each line's first move (two lines may share
  // one), the strongest line's first.
  const firsts = await page.evaluate(() => {
    const infos = window.zentrikPage.record.filter((e) => e.type === 'info');
    return infos.length;
  });
  check(firsts > 0, 'no analysis lines recorded');
  await waitFor(page, () => document.querySelectorAll('cg-container svg.cg-shapes line').length >= 1, 2000,
                'an arrow on the board for the analysis lines');
  const arrows = await page.$$eval('cg-container svg.cg-shapes line', (lines) => lines.length);
  const lineMoves = await page.$$eval('#lines tbody tr td:nth-child(3)', (cells) => cells.map((c) => c.textContent.split(' ')[1]));
  check(arrows === new Set(lineMoves).size, `${arrows} arrows for the lines' first moves ${lineMoves.join(', ')}`);
  const stats = await page.$eval('#search-stats', (el) => el.textContent);
  check(/depth \d+/.test(stats) && /n\/s/.test(stats) && /hash \d+\.\d% full/.test(stats), `the speed figures read "${stats}"`);
  const wdlOffered = await page.evaluate(() => window.zentrikPage.options().includes('UCI_ShowWDL'));
  const wdlShown = await page.$eval('#wdl', (el) => !el.hidden);
  check(wdlShown === wdlOffered, `the win/draw/loss bar is ${wdlShown ? 'shown' : 'hidden'} for an engine ${wdlOffered ? 'with' : 'without'} UCI_ShowWDL`);
  console.log(`  ${arrows} arrow(s); "${stats}"; win/draw/loss bar ${wdlShown ? 'shown' : 'not offered by this engine'}`);
  await page.screenshot({ path: screenshot });

  const stopIndex = await page.evaluate(() => window.zentrikPage.record.length);
  await page.click('#stop');
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'bestmove'), 1000,
                'a bestmove after stop', stopIndex);
  const [stop, best] = await page.evaluate((b) => {
    const events = window.zentrikPage.record.slice(b);
    return [events.find((e) => e.type === 'stop'), events.find((e) => e.type === 'bestmove')];
  }, stopIndex);
  const ms = best.t - stop.t;
  check(ms < 250, `bestmove came ${ms.toFixed(0)} ms after stop`);
  console.log(`  stop: bestmove ${best.uci} after ${ms.toFixed(1)} ms`);
  await waitFor(page, () => document.querySelector('#analysis-status').textContent.startsWith('Stopped'), 1000,
                'the page saying the analysis stopped');
}

async function badFens(page) {
  const cases = [
    ['a piece letter no FEN has', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1'],
    ['a rank of nine squares', 'rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'],
    ['the side not to move in check', '4k3/8/8/8/8/8/4R3/4K3 w - - 0 1'],
    ['more queens than promotions give (only the engine refuses it)', 'k7/8/8/8/8/8/PPPPPPPP/QQQQKQQQ w - - 0 1'],
    ['Chess960 castling with the switch off', 'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1'],
    ['impossible castling rights in Chess960', 'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRK1 w KQkq - 0 1', true],
    ['castling rights of a rook that is not there, in Chess960', 'rk6/8/8/8/8/8/8/RK5R w KQkq - 0 1', true],
  ];
  for (const [what, fen, chess960] of cases) {
    if (Boolean(chess960) !== (await page.$eval('#chess960', (el) => el.checked))) {
      // The switch starts a new game: the board to compare with is that one.
      await page.click('#chess960');
      await sleep(200);
    }
    const fenBefore = await page.evaluate(() => window.zentrikPage.fen());
    const boardBefore = await page.$eval('cg-board', (el) => el.innerHTML);
    await page.$eval('#fen-input', (el) => (el.value = ''));
    await page.type('#fen-input', fen);
    await page.click('#load-fen');
    await waitFor(page, () => {
      const error = document.querySelector('#fen-error');
      return !error.hidden && error.textContent.length > 0;
    }, 2000, `an error shown for a FEN with ${what}`);
    const fenAfter = await page.evaluate(() => window.zentrikPage.fen());
    const boardAfter = await page.$eval('cg-board', (el) => el.innerHTML);
    check(fenAfter === fenBefore && boardAfter === boardBefore, `the board changed on a FEN with ${what}`);
    const text = await page.$eval('#fen-error', (el) => el.textContent);
    console.log(`  ${what}: "${text}"`);
    // The next case starts without the message.
    await page.$eval('#fen-error', (el) => (el.hidden = true));
  }
  if (await page.$eval('#chess960', (el) => el.checked)) await page.click('#chess960');
}

// The back rank the test wants for a Chess960 game: queen-side rook on a1,
// king on b1, knights on c1 and d1, so that two knight moves clear the way
// for the king to castle onto its rook (c1 is then also a plain king step,
// so only the click onto the rook castles).
const CASTLING_START = (() => {
  for (let n = 0; n < 960; ++n) if (chess960BackRank(n).startsWith('RKNN')) return n;
  return -1;
})();

async function chess960(page) {
  await page.click('#tab-play');
  await page.select('#strength', 'full').catch(() => {});
  await page.select('#think-time', String(THINK_MS));
  const before = await page.evaluate(() => window.zentrikPage.record.length);
  await page.click('#chess960');
  await waitFor(page, () => window.zentrikPage.chess960(), 1000, 'a Chess960 game after the switch');
  const fen = await page.evaluate(() => window.zentrikPage.fen());
  const rank = fen.split(' ')[0].split('/')[7];
  const ranks = new Set(Array.from({ length: 960 }, (_, n) => chess960BackRank(n)));
  check(ranks.has(rank) && fen.split(' ')[0].split('/')[0] === rank.toLowerCase(), `the switch started from ${fen}`);
  const sent = await page.evaluate((b) => window.zentrikPage.record.slice(b).filter((e) => e.type === 'sent').map((e) => e.command), before);
  check(sent.includes('setoption name UCI_Chess960 value true'), `UCI_Chess960 was not set: ${sent.join(', ')}`);
  console.log(`  random start: ${rank}`);

  check(CASTLING_START >= 0, 'no start position for the castling game');
  await page.evaluate((n) => window.zentrikPage.newGame(n), CASTLING_START);
  await waitFor(page, (r) => window.zentrikPage.fen().startsWith(r.toLowerCase()), 1000, 'the chosen start position',
                chess960BackRank(CASTLING_START));
  const plan = ['c1b3', 'd1e3', 'b1a1'];
  let castled = false;
  for (let n = 1; n <= 6 && !castled; ++n) {
    await waitFor(page, () => window.zentrikPage.turn() === 'w' && !window.zentrikPage.thinking(), 5000,
                  `Chess960 move ${n}: the board is not ready for White`);
    const legal = await page.evaluate(() => window.zentrikPage.legalUci());
    const move = plan.find((m) => legal.includes(m) && (m !== 'b1a1' || true)) ||
                 legal.find((m) => !m.startsWith('b1') && !m.startsWith('a1'));
    check(move, `Chess960 move ${n}: nothing to play`);
    plan.splice(plan.indexOf(move), plan.includes(move) ? 1 : 0);
    const mark = await page.evaluate(() => window.zentrikPage.record.length);
    await clickSquare(page, move.slice(0, 2));
    await clickSquare(page, move.slice(2, 4));
    await waitFor(page, (m, b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'user-move' && e.uci === m),
                  1000, `Chess960 move ${n}: the click on ${move} was not taken`, move, mark);
    await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'reply'), THINK_MS + 1500,
                  `Chess960 move ${n}: no engine reply`, mark);
    const reply = await page.evaluate((b) => window.zentrikPage.record.slice(b).find((e) => e.type === 'reply'), mark);
    check(reply.legal, `Chess960 move ${n}: the reply ${reply.uci} is not legal`);
    if (move === 'b1a1') castled = true;
    console.log(`  Chess960 move ${n}: ${move}, reply ${reply.uci}`);
  }
  check(castled, 'the king never could castle onto its rook');
  const history = await page.evaluate(() => window.zentrikPage.history());
  check(history.includes('O-O-O'), `the castling is not O-O-O in ${history.join(' ')}`);
  const board = await page.evaluate(() => window.zentrikPage.fen().split(' ')[0].split('/')[7]);
  check(/^2KR/.test(board), `after castling the back rank reads ${board}`);
  const position = await page.evaluate(() => window.zentrikPage.record.filter((e) => e.type === 'sent' && e.command.startsWith('position')).pop().command);
  check(position.includes(' b1a1'), `the engine was sent ${position}`);
  const pgn = await page.$eval('#pgn', (el) => el.value);
  check(pgn.includes('[Variant "Chess960"]') && pgn.includes('[FEN "'), `the Chess960 PGN lacks its headers:\n${pgn}`);

  // The game just played, reviewed: its Chess960 castling goes to the
  // engine as king takes rook.
  await page.click('#tab-review');
  const budget = await page.$eval('#review-time', (el) => el.value);
  check(budget === '1000', `the review's default budget is ${budget} ms`);
  await page.click('#review-take');
  await page.select('#review-time', '100');
  const mark = await page.evaluate(() => window.zentrikPage.record.length);
  await page.click('#review-start');
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'review-done'), 10000,
                'the review of the Chess960 game', mark);
  const reviewed = await page.evaluate(() => window.zentrikPage.review());
  const points = await page.$$eval('#review-graph circle.point', (c) => c.length);
  check(reviewed.plies === history.length && points === history.length + 1,
        `the review of the ${history.length}-ply game has ${reviewed.plies} plies and ${points} points`);
  const last = await page.evaluate((b) => window.zentrikPage.record.slice(b).filter((e) => e.type === 'sent' && e.command.startsWith('position')).pop().command, mark);
  check(last.includes(' b1a1'), `the review sent ${last}`);
  console.log(`  the game played reviewed: ${points} points`);
  await page.click('#tab-play');
  await page.click('#chess960');
  await waitFor(page, () => !window.zentrikPage.chess960() && window.zentrikPage.fen().startsWith('rnbqkbnr/pppppppp'), 1000,
                'standard chess again after the switch');
}

async function threads(page) {
  const [cores, values, value] = await page.evaluate(() => [
    navigator.hardwareConcurrency, [...document.querySelectorAll('#threads option')].map((o) => Number(o.value)),
    Number(document.querySelector('#threads').value)]);
  check(values.length === cores && values[0] === 1 && values[cores - 1] === cores, `threads offered: ${values.join(',')}`);
  check(value === Math.max(1, Math.min(4, cores - 1)), `threads default ${value} for ${cores} cores`);
  const max = await page.evaluate(() => window.zentrikPage.threads());
  const before = await page.evaluate(() => window.zentrikPage.record.length);
  const wanted = Math.min(2, cores);
  await page.select('#threads', String(wanted === value ? 1 : wanted));
  const chosen = await page.evaluate(() => window.zentrikPage.threads());
  await waitFor(page, (b, n) => window.zentrikPage.record.slice(b).some((e) => e.type === 'sent' && e.command === `setoption name Threads value ${n}`),
                1000, `setoption Threads ${chosen}`, before, chosen);
  await page.select('#threads', String(value));
  const note = await page.$eval('#threads-note', (el) => el.textContent);
  console.log(`  ${cores} cores: default ${value} (the engine takes ${max}); ${note || 'no cap'}`);
}

const BLUNDER_PGN = '[Event "Scholar"]\n[Result "1-0"]\n\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0';

// Starts a review; returns the record's length before it.
async function startReview(page, pgn, budget) {
  await page.click('#tab-review');
  await page.$eval('#review-pgn', (el, text) => (el.value = text), pgn);
  await page.select('#review-time', String(budget));
  const mark = await page.evaluate(() => window.zentrikPage.record.length);
  await page.click('#review-start');
  return mark;
}

async function review(page) {
  const mark = await startReview(page, BLUNDER_PGN, 250);
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'review-done'), 15000,
                'the review done', mark);
  const result = await page.evaluate(() => window.zentrikPage.review());
  const points = await page.$$eval('#review-graph circle.point', (c) => c.length);
  check(points === result.plies + 1, `${points} graph points for ${result.plies} plies`);
  check(result.marks[5] === '??' || result.marks[5] === '?', `3... Nf6 is not marked a mistake: ${result.marks.join(',')}`);
  const marked = await page.$$eval('#review-moves .san.blunder, #review-moves .san.mistake', (m) => m.map((e) => e.textContent));
  check(marked.includes('Nf6??') || marked.includes('Nf6?'), `marked in the move list: ${marked.join(', ')}`);
  const losses = await page.$$eval('#review-moves .san', (m) => m.map((e) => e.title));
  check(losses.length === result.plies && losses.every((t) => /^\d+\.\d% win chance lost/.test(t)),
        `each move's loss: ${losses.join(' | ')}`);
  const better = await page.$$eval('#review-moves .better', (b) => b.map((e) => e.textContent));
  check(better.length > 0, 'no better move shown');
  const annotated = await page.$eval('#review-annotated', (el) => el.value);
  check(/Nf6\?\??\s+\{ \[%eval [-\d.#]+\] (Blunder|Mistake)/.test(annotated), `the annotated PGN:\n${annotated}`);
  const thresholds = await page.$eval('#thresholds', (el) => el.textContent);
  check(/inaccuracy.*5.*mistake.*10.*blunder.*15/.test(thresholds), `thresholds stated as "${thresholds}"`);
  // A click on the graph's fourth point shows the position after 3 plies.
  const point = await page.$('#review-graph circle.point[data-ply="3"]');
  const box = await point.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await waitFor(page, () => window.zentrikPage.review().ply === 3, 1000, 'the graph click going to ply 3');
  const shownFen = await page.evaluate(() => window.zentrikPage.shownFen());
  check(shownFen.startsWith('rnbqkbnr/pppp1ppp/8/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR b'), `after the click the board shows ${shownFen}`);
  // A click off the points, under the fifth, goes to the nearest ply.
  const fifth = await (await page.$('#review-graph circle.point[data-ply="5"]')).boundingBox();
  const graph = await (await page.$('#review-graph')).boundingBox();
  await page.mouse.click(fifth.x + fifth.width / 2, graph.y + graph.height - 2);
  await waitFor(page, () => window.zentrikPage.review().ply === 5, 1000, 'the click under a point going to its ply');
  await page.$eval('#review-moves .san[data-ply="6"]', (el) => el.click());
  await waitFor(page, () => window.zentrikPage.review().ply === 6, 1000, 'the move list click going to ply 6');
  await sleep(300);
  await page.screenshot({ path: reviewShot });
  console.log(`  ${points} points, marks ${result.marks.map((m) => m || '-').join(' ')}, better ${better.join(' ')}`);
}

async function badPgns(page) {
  const cases = [
    ['an illegal move', '1. e4 e5 2. Ke3 Nc6', /move 2\. Ke3 is not legal/],
    ['a move that cannot be read', '1. e4 e5 2. Nf3 Qxz9 3. Bb5', /move 2\.\.\. Qxz9 cannot be read/],
    ['no moves', 'this is no PGN', /move 1\. this cannot be read/],
  ];
  for (const [what, pgn, message] of cases) {
    const before = await page.evaluate(() => [window.zentrikPage.shownFen(), window.zentrikPage.review()]);
    await page.$eval('#review-pgn', (el, text) => (el.value = text), pgn);
    await page.click('#review-start');
    await waitFor(page, () => !document.querySelector('#review-error').hidden, 1000, `a message for a PGN with ${what}`);
    const text = await page.$eval('#review-error', (el) => el.textContent);
    check(message.test(text), `the message for a PGN with ${what} reads "${text}"`);
    const after = await page.evaluate(() => [window.zentrikPage.shownFen(), window.zentrikPage.review()]);
    check(JSON.stringify(after) === JSON.stringify(before), `the board or review changed on a PGN with ${what}`);
    console.log(`  ${what}: "${text}"`);
  }
}

async function longReview(page) {
  const moves = [];
  for (let n = 1; n <= 500; ++n) moves.push(`${n}. ${n % 2 ? 'Nf3 Nf6' : 'Ng1 Ng8'}`);
  await startReview(page, moves.join(' '), 100);
  await waitFor(page, () => {
    const bar = document.querySelector('#review-progress');
    return bar.max === 1001 && bar.value >= 3;
  }, 5000, 'the progress of a 500-move review');
  const progress = await page.$eval('#review-progress', (el) => `${el.value}/${el.max}`);
  const mark = await page.evaluate(() => window.zentrikPage.record.length);
  await page.click('#review-stop');
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'review-stopped'), 1000,
                'the 500-move review stopped', mark);
  const status = await page.$eval('#review-status', (el) => el.textContent);
  check(status.startsWith('Stopped after'), `the status reads "${status}"`);
  // The engine is free again: a short review runs after it.
  const again = await startReview(page, '1. e4 e5', 100);
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'review-done'), 5000,
                'a review after the stopped one', again);
  console.log(`  stopped at ${progress}: "${status}"`);
}

// The engine's replies at the weakest strength to the same user moves,
// with the seed given (0: from the clock).
async function weakGame(page, seed) {
  await page.click('#tab-play');
  await page.$eval('#seed', (el, v) => {
    el.value = v;
    el.dispatchEvent(new Event('change'));
  }, String(seed));
  const levels = await page.$$eval('#strength option', (o) => o.map((e) => e.value));
  await page.select('#strength', levels[levels.length - 1]);
  await page.select('#think-time', '500');
  await page.click('#new-game');
  const replies = [];
  for (let n = 1; n <= 8; ++n) {
    await waitFor(page, () => window.zentrikPage.turn() === 'w' && !window.zentrikPage.thinking(), 5000, `weak game move ${n}`);
    const legal = await page.evaluate(() => window.zentrikPage.legalUci());
    const move = PREFERRED.find((m) => legal.includes(m)) || legal.sort()[0];
    const mark = await page.evaluate(() => window.zentrikPage.record.length);
    await clickSquare(page, move.slice(0, 2));
    await clickSquare(page, move.slice(2, 4));
    await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'reply'), 2000, `weak reply ${n}`, mark).catch(async (e) => { console.log(await page.evaluate(() => [window.zentrikPage.history().join(' '), document.querySelector('#game-status').textContent, JSON.stringify(window.zentrikPage.record.slice(-8).map(e => e.command || `${e.type} ${e.uci||''}`))])); throw e; });
    if (await page.evaluate(() => window.zentrikPage.legalUci().length === 0)) break;
    replies.push(await page.evaluate((b) => window.zentrikPage.record.slice(b).find((e) => e.type === 'reply').uci, mark));
  }
  return replies.join(' ');
}

async function seeds(page) {
  if (!(await page.evaluate(() => window.zentrikPage.options().includes('UCI_Seed')))) {
    console.log('  skipped: this engine has no UCI_Seed');
    return;
  }
  const clock = [await weakGame(page, 0), await weakGame(page, 0)];
  check(clock[0] !== clock[1], `two games seeded from the clock played the same: ${clock[0]}`);
  const fixed = [await weakGame(page, 4242), await weakGame(page, 4242)];
  check(fixed[0] === fixed[1], `two games with UCI_Seed 4242 differ:\n${fixed[0]}\n${fixed[1]}`);
  const sent = await page.evaluate(() => window.zentrikPage.record.filter((e) => e.type === 'sent').map((e) => e.command));
  check(sent.includes('setoption name UCI_Seed value 4242') && sent.includes('setoption name Threads value 1'),
        'the seed or the one thread of a limited strength was not set');
  await page.select('#strength', 'full');
  console.log(`  clock: ${clock.join(' | ')}\n  seed 4242: ${fixed[0]}`);
}

// A 40-move game at 1 s a position on 4 threads, timed (a benchmark).
async function reviewTiming(page) {
  const moves = ['e4 e5', 'Nf3 Nc6', 'Bb5 a6', 'Ba4 Nf6', 'O-O Be7', 'Re1 b5', 'Bb3 d6', 'c3 O-O', 'h3 Nb8', 'd4 Nbd7',
    'c4 c6', 'cxb5 axb5', 'Nc3 Bb7', 'Bg5 b4', 'Nb1 h6', 'Bh4 c5', 'dxe5 Nxe4', 'Bxe7 Qxe7', 'exd6 Qf6', 'Nbd2 Nxd6',
    'Nc4 Nxc4', 'Bxc4 Nb6', 'Ne5 Rae8', 'Bxf7+ Rxf7', 'Nxf7 Rxe1+', 'Qxe1 Kxf7', 'Qe3 Qg5', 'Qxg5 hxg5', 'b3 Ke6', 'a3 Kd6',
    'axb4 cxb4', 'Ra5 Nd5', 'f3 Bc8', 'Kf2 Bf5', 'Ra7 g6', 'Ra6+ Kc5', 'Ke1 Nf4', 'g3 Nxh3', 'Kd2 Kb5', 'Rd6 Kc5'];
  const pgn = moves.map((m, i) => `${i + 1}. ${m}`).join(' ');
  await page.select('#threads', String(Math.min(4, await page.evaluate(() => navigator.hardwareConcurrency))));
  const mark = await startReview(page, pgn, 1000);
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'review-done'), 200000, 'the 40-move review', mark);
  const done = await page.evaluate((b) => window.zentrikPage.record.slice(b).find((e) => e.type === 'review-done'), mark);
  const threadsUsed = await page.evaluate(() => window.zentrikPage.threads());
  // The board at the game's worst move, for build/web/review-40.png.
  const worst = await page.$('#review-moves .san.blunder, #review-moves .san.mistake, #review-moves .san.inaccuracy');
  if (worst) await worst.click();
  await sleep(300);
  await page.screenshot({ path: join(root, 'build', 'web', 'review-40.png') });
  console.log(`benchmark: review of 40 moves (${done.positions} positions) at 1 s each on ${threadsUsed} thread(s): ${done.seconds.toFixed(1)} s`);
}

// A page importing the npm package, bundled by esbuild into the served
// site's package-test/ with the package's dist/ beside it (built by its
// prepack when missing).
async function bundlePackagePage() {
  const pkg = join(here, '..', 'package');
  if (!existsSync(join(pkg, 'dist', 'zentrik.wasm'))) execFileSync('node', [join(pkg, 'prepack.mjs')], { stdio: 'inherit' });
  const out = join(root, 'build', 'web', 'site', 'package-test');
  mkdirSync(out, { recursive: true });
  // "zentrik" found as an installed package is, through its exports map.
  const modules = join(root, 'build', 'web', 'package-modules');
  rmSync(modules, { recursive: true, force: true });
  mkdirSync(modules, { recursive: true });
  symlinkSync(pkg, join(modules, 'zentrik'), 'dir');
  await build({ entryPoints: [join(here, 'package_page.js')], bundle: true, format: 'esm', outfile: join(out, 'app.js'),
                nodePaths: [modules], platform: 'browser', logLevel: 'warning' });
  cpSync(join(pkg, 'dist'), join(out, 'dist'), { recursive: true });
  writeFileSync(join(out, 'index.html'),
                '<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,"><title>zentrik package</title><script type="module" src="app.js"></script>');
}

async function bundledPackage(page, url) {
  await page.goto(`${url}package-test/`, { waitUntil: 'load' });
  await waitFor(page, () => window.packageResult && (window.packageResult.done || window.packageResult.error), 20000,
                'the bundled package page: a bestmove');
  const result = await page.evaluate(() => window.packageResult);
  check(!result.error, `the package failed: ${result.error}`);
  check(result.lines.includes('uciok') && result.lines.includes('readyok'), `no handshake: ${result.lines.slice(0, 5).join(' / ')}`);
  const best = result.lines.find((l) => l.startsWith('bestmove'));
  check(/^bestmove [a-h][1-8][a-h][1-8]/.test(best) && result.lines.some((l) => / depth 8 /.test(l)), `the search ended with "${best}"`);
  console.log(`  ${result.lines.find((l) => l.startsWith('id name'))}; ${best.trim()}`);
}

async function withoutIsolation(browser) {
  const plain = await serve(['--no-isolation']);
  try {
    const page = await browser.newPage();
    const errors = [];
    watchErrors(page, errors);
    await page.goto(plain.url, { waitUntil: 'load' });
    await waitFor(page, () => !document.querySelector('#unsupported').hidden, 3000, 'the message for a browser without SharedArrayBuffer');
    const text = await page.$eval('#unsupported', (el) => el.textContent);
    check(text.includes('SharedArrayBuffer'), `the message reads "${text}"`);
    check(errors.length === 0, `errors:\n${errors.join('\n')}`);
    await page.close();
  } finally {
    plain.child.kill();
  }
}

async function main() {
  await bundlePackagePage();
  const server = await serve();
  let chrome;
  let failed = 0;
  try {
    chrome = await launchChromium(chromium, { args: ['--window-size=1280,800'],
                                             defaultViewport: { width: 1280, height: 800 } });
    const { browser } = chrome;
    const page = await browser.newPage();
    const errors = [];
    watchErrors(page, errors);
    const loading = Date.now();
    await page.goto(server.url, { waitUntil: 'load' });
    const loaded = Date.now() - loading;
    await waitFor(page, () => window.zentrikPage && window.zentrikPage.ready(), 15000, 'the engine ready');
    console.log(`benchmark: page load ${loaded} ms, engine ready ${Date.now() - loading} ms`);

    const scenarios = [['play', play], ['Chess960', chess960], ['threads', threads], ['analysis', analyse],
                       ['bad FEN', badFens], ['review', review], ['bad PGN', badPgns], ['500-move review', longReview],
                       ['limited strength', seeds]];
    if (reviewBench) scenarios.push(['review timing', reviewTiming]);
    const only = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1].split(',') : null;
    for (const [name, run] of scenarios) {
      if (only && !only.includes(name)) continue;
      const started = Date.now();
      try {
        await run(page);
        check(errors.length === 0, `errors in the browser:\n${errors.join('\n')}`);
        console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (error) {
        ++failed;
        console.log(`FAIL ${name}: ${error instanceof Failure ? error.message : error.stack}`);
        if (errors.length) console.log(`  browser errors:\n  ${errors.join('\n  ')}`);
        errors.length = 0;
      }
    }
    try {
      const other = await browser.newPage();
      const otherErrors = [];
      watchErrors(other, otherErrors);
      await bundledPackage(other, server.url);
      check(otherErrors.length === 0, `errors in the browser:\n${otherErrors.join('\n')}`);
      await other.close();
      console.log('ok   npm package in a bundled page');
    } catch (error) {
      ++failed;
      console.log(`FAIL npm package in a bundled page: ${error instanceof Failure ? error.message : error.stack}`);
    }
    try {
      await withoutIsolation(browser);
      console.log('ok   no isolation');
    } catch (error) {
      ++failed;
      console.log(`FAIL no isolation: ${error instanceof Failure ? error.message : error.stack}`);
    }
  } finally {
    if (chrome) await chrome.close();
    server.child.kill();
  }
  console.log(failed === 0 ? `all scenarios passed; screenshot ${screenshot}` : `${failed} scenario(s) failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL ${error.stack || error}`);
  process.exit(1);
});
