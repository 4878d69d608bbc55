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

// Every time-out and timing bound below is written for an idle machine and
// multiplied by ZENTRIK_TEST_SLOWDOWN from the environment (1 when unset),
// as the native tests multiply theirs by their build's factor.
const SLOWDOWN = Number(process.env.ZENTRIK_TEST_SLOWDOWN) || 1;
const scaled = (ms) => ms * SLOWDOWN;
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
    await page.waitForFunction(predicate, { timeout: scaled(timeoutMs), polling: 10 }, ...args);
  } catch {
    throw new Failure(`${what} within ${scaled(timeoutMs)} ms`);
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
    check(ms <= THINK_MS + scaled(1000), `move ${n}: the reply took ${ms.toFixed(0)} ms for a ${THINK_MS} ms move`);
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
  // The speed figures come with the search's progress lines, which may
  // follow its first root lines by a little.
  const speedFigures = ['depth \\d+', 'n/s', 'hash \\d+\\.\\d% full'];
  await page.waitForFunction((patterns) => {
    const text = document.querySelector('#search-stats').textContent;
    return patterns.every((p) => new RegExp(p).test(text));
  }, { timeout: scaled(3000), polling: 10 }, speedFigures).catch(() => {});
  const stats = await page.$eval('#search-stats', (el) => el.textContent);
  check(speedFigures.every((p) => new RegExp(p).test(stats)), `the speed figures read "${stats}"`);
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
  check(ms < scaled(250), `bestmove came ${ms.toFixed(0)} ms after stop`);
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
  // A limited strength plays with the hand-made evaluation.
  const nnue = sent.filter((c) => c.startsWith('setoption name Use NNUE'));
  check(nnue[nnue.length - 1] === 'setoption name Use NNUE value false', `a limited strength's evaluation: ${nnue.join(', ')}`);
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


// ---------------------------------------------------------------- the third round's features

// Where the screenshots of the tree, the clocks and the phone layout go:
// build/web/, or the folder of --screenshots (docs/ for the README's).
const shotsAt = process.argv.includes('--screenshots') ? process.argv[process.argv.indexOf('--screenshots') + 1] : join(root, 'build', 'web');
const SHOT_TREE = join(shotsAt, 'web-tree.png');
const SHOT_CLOCKS = join(shotsAt, 'web-clocks.png');
const SHOT_PHONE = join(shotsAt, 'web-phone.png');

// A legal board move: two clicks, or two taps on a phone; done once the
// page has taken it (the board hands a move on a millisecond later).
async function moveOnBoard(page, uci, touch = false) {
  const mark = await page.evaluate(() => window.zentrikPage.record.length);
  for (const square of [uci.slice(0, 2), uci.slice(2, 4)]) {
    const { x, y } = await squareCentre(page, square);
    if (touch) await page.touchscreen.tap(x, y);
    else await page.mouse.click(x, y);
  }
  await waitFor(page, (m, b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'user-move' && e.uci === m), 2000,
                `the move ${uci} on the board`, uci, mark);
}

// Text put into a field as a paste would: the value, then an input event.
const typeInto = (page, selector, text) => page.$eval(selector, (el, t) => {
  el.value = t;
  el.dispatchEvent(new Event('input', { bubbles: true }));
}, text);
const pageTree = (page) => page.evaluate(() => window.zentrikPage.tree());
const recordLength = (page) => page.evaluate(() => window.zentrikPage.record.length);
const since = (page, mark, type) => page.evaluate((b, t) => window.zentrikPage.record.slice(b).filter((e) => e.type === t), mark, type);
const sentSince = (page, mark) => page.evaluate((b) => window.zentrikPage.record.slice(b).filter((e) => e.type === 'sent').map((e) => e.command), mark);

async function key(page, name) {
  await page.keyboard.press(name);
  await sleep(30);
}

// The Analyse tab on a fresh game from the start position.
async function freshAnalysis(page) {
  await page.click('#tab-play');
  await page.select('#time-control', 'fixed');
  await page.select('#side', 'w');
  await page.click('#new-game');
  await page.click('#tab-analyse');
  await waitFor(page, () => window.zentrikPage.tree().size === 0, 1000, 'a fresh game on the Analyse tab');
}

// A side line made from an earlier position, stepped through with the
// keys, promoted, written to PGN and read back.
async function moveTree(page, touch = false) {
  await freshAnalysis(page);
  for (const uci of ['e2e4', 'e7e5', 'g1f3']) await moveOnBoard(page, uci, touch);
  await waitFor(page, () => window.zentrikPage.tree().size === 3, 2000, 'three moves in the tree');
  await key(page, 'ArrowLeft');
  await key(page, 'ArrowLeft');
  let tree = await pageTree(page);
  check(tree.line.join(' ') === 'e4', `two steps back show ${tree.line.join(' ')}`);
  await moveOnBoard(page, 'c7c5', touch);
  await moveOnBoard(page, 'g1f3', touch);
  await waitFor(page, () => window.zentrikPage.tree().size === 5, 2000, 'a side line of two moves');
  tree = await pageTree(page);
  check(!tree.mainline && tree.line.join(' ') === 'e4 c5 Nf3', `the side line reads ${tree.line.join(' ')}`);
  const listed = await page.$eval('#moves', (el) => el.textContent.replace(/\s+/g, ' '));
  check(/e4.*e5.*\(1\.\.\..*c5.*Nf3.*\).*Nf3/.test(listed.replace(/\s/g, ' ')), `the move list reads "${listed}"`);
  // Home, End, and the arrows.
  const keys = [['Home', ''], ['ArrowRight', 'e4'], ['End', 'e4 e5 Nf3'], ['ArrowUp', ''], ['ArrowDown', 'e4 e5 Nf3'], ['ArrowLeft', 'e4 e5']];
  for (const [name, line] of keys) {
    await key(page, name);
    const now = (await pageTree(page)).line.join(' ');
    check(now === line, `${name} shows "${now}", not "${line}"`);
  }
  // A click on the side line's move, then its promotion.
  await page.$$eval('#moves .san', (els) => els.find((e) => e.textContent === 'c5').click());
  await waitFor(page, () => window.zentrikPage.tree().line.join(' ') === 'e4 c5', 1000, 'the click on c5 going there');
  await key(page, 'End');
  await page.click('#tree-promote');
  await waitFor(page, () => window.zentrikPage.tree().mainline, 1000, 'the side line promoted');
  await waitFor(page, () => /1\. e4 c5 \(1\.\.\. e5 2\. Nf3\) 2\. Nf3/.test(document.querySelector('#pgn').value.replace(/\s+/g, ' ')), 1000,
                'the PGN with the side line in brackets');
  if (!touch) await page.screenshot({ path: SHOT_TREE, clip: { x: 0, y: 0, width: 1280, height: 800 } });
  // Read back with a comment and a NAG added: the same tree.
  const pgn = await page.$eval('#pgn', (el) => el.value);
  const edited = pgn.replace('2. Nf3', '2. Nf3!? { the open Sicilian }');
  await typeInto(page, '#pgn', edited);
  await page.click('#load-pgn');
  await waitFor(page, (text) => window.zentrikPage.tree().size === 5 && document.querySelector('#pgn').value === text, 2000,
                'the PGN read back as it was written', edited);
  const list = await page.$eval('#moves', (el) => el.textContent);
  check(list.includes('Nf3!?') && list.includes('the open Sicilian'), `the comment and NAG in the list: ${list}`);
  // A side line deleted.
  await page.$$eval('#moves .san', (els) => els.find((e) => e.textContent === 'e5').click());
  await page.click('#tree-delete');
  await waitFor(page, () => window.zentrikPage.tree().size === 3, 1000, 'the side line deleted');
  console.log(`  side line made, stepped, promoted, read back, deleted: ${(await page.$eval('#pgn', (el) => el.value)).trim().split('\n').pop()}`);
}

// A line of the engine played onto the board; the position of a move under
// the pointer on the small board.
async function engineLine(page, touch = false) {
  await freshAnalysis(page);
  const mark = await recordLength(page);
  await page.click('#analyse');
  await waitFor(page, () => [...document.querySelectorAll('#lines tbody tr')].some((tr) => tr.querySelectorAll('.pv-move').length >= 2),
                5000, 'an analysis line of two moves');
  // The pointer over the third move of the longest line (or its last),
  // then a press on it.
  const [moves, miniShown] = await page.evaluate((hover) => {
    const rows = [...document.querySelectorAll('#lines tbody tr')].map((tr) => [...tr.querySelectorAll('.pv-move')]);
    const line = rows.sort((a, b) => b.length - a.length)[0].slice(0, 3);
    const target = line[line.length - 1];
    if (hover) target.dispatchEvent(new PointerEvent('mouseover', { bubbles: true }));
    const shown = !document.querySelector('#mini').hidden;
    target.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    return [line.map((e) => e.textContent), shown];
  }, !touch);
  if (!touch) check(miniShown, 'no small board on hover');
  await waitFor(page, (n) => window.zentrikPage.tree().size === n, 2000, 'the moves of the line in the tree', moves.length);
  const line = (await pageTree(page)).line;
  check(line.join(' ') === moves.join(' '), `the line played reads ${line.join(' ')}, the engine's ${moves.join(' ')}`);
  if (!touch) {
    const preview = (await since(page, mark, 'preview')).pop();
    check(preview && preview.fen === (await page.evaluate(() => window.zentrikPage.fen())), 'the small board showed another position');
  }
  // The analysis goes on from the new position.
  await waitFor(page, (fen) => window.zentrikPage.record.some((e) => e.type === 'sent' && e.command.startsWith('position') &&
                  e.command.endsWith(fen)), 2000, 'the analysis of the position reached', (await page.evaluate(() => window.zentrikPage.uciMoves())).join(' '));
  await page.click('#stop');
  console.log(`  played ${moves.join(' ')} from the engine's line`);
}

// The clocks: 1+0 where the engine's flag falls (one millisecond left when
// its turn comes), then one where the player's does.
async function clocks(page, touch = false) {
  await page.click('#tab-play');
  await page.select('#side', 'w');
  await page.select('#time-control', '1+0');
  await page.click('#new-game');
  await waitFor(page, () => !document.querySelector('#clocks').hidden && window.zentrikPage.clock().running === 'w', 1000, 'the clocks running');
  let mark = await recordLength(page);
  await moveOnBoard(page, 'e2e4', touch);
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'reply'), 5000, 'the reply under the clock', mark);
  const go = (await sentSince(page, mark)).find((c) => c.startsWith('go '));
  check(/^go wtime \d+ btime \d+ winc 0 binc 0$/.test(go), `the engine was sent "${go}"`);
  const shown = await page.$$eval('#clocks .time', (els) => els.map((e) => e.textContent));
  check(shown.length === 2 && shown.every((t) => /^[01]:\d\d/.test(t)), `the clocks read ${shown.join(' ')}`);
  await sleep(300);
  if (!touch) await page.screenshot({ path: SHOT_CLOCKS, clip: { x: 0, y: 0, width: 1280, height: 800 } });
  // The engine cannot meet a clock of 1 ms.
  await page.evaluate(() => window.zentrikPage.setClock('b', 1));
  mark = await recordLength(page);
  await moveOnBoard(page, 'g1f3', touch);
  await waitFor(page, () => window.zentrikPage.result(), 3000, "the engine's flag");
  const engineFlag = await page.evaluate(() => window.zentrikPage.result());
  check(engineFlag.result === '1-0' && /Black's flag fell/.test(engineFlag.text), `the engine's flag: ${JSON.stringify(engineFlag)}`);
  await waitFor(page, () => /\[Result "1-0"\]/.test(document.querySelector('#pgn').value) &&
                  /\[Termination "time forfeit"\]/.test(document.querySelector('#pgn').value), 1000, 'the result in the PGN');
  await waitFor(page, () => !window.zentrikPage.thinking(), 1000, 'the engine stopped after its flag fell');
  const status = await page.$eval('#game-status', (el) => el.textContent);
  check(/flag fell/.test(status), `the status reads "${status}"`);
  // The player's flag.
  await page.click('#new-game');
  await page.evaluate(() => window.zentrikPage.setClock('w', 300));
  await waitFor(page, () => window.zentrikPage.result(), 2000, "the player's flag");
  const result = await page.evaluate(() => window.zentrikPage.result());
  check(result.result === '0-1' && /White's flag fell/.test(result.text), `the player's flag: ${JSON.stringify(result)}`);
  await waitFor(page, () => /\[Result "0-1"\]/.test(document.querySelector('#pgn').value), 1000, 'the result 0-1 in the PGN');
  const movable = await page.evaluate(() => window.zentrikPage.legalUci().length > 0 && document.querySelector('cg-board').classList.contains('manipulable'));
  check(!movable, 'the board still takes moves after the flag fell');
  await page.select('#time-control', 'fixed');
  await page.click('#new-game');
  console.log(`  "${go}"; clocks read ${shown.join(' / ')}; "${engineFlag.text}"; "${result.text}"`);
}

// The review's accuracy of a fixed game equals the formula stated, from
// the losses the review measured.
async function accuracy(page) {
  const mark = await startReview(page, BLUNDER_PGN, 100);
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'review-done'), 10000, 'the review done', mark);
  const review = await page.evaluate(() => window.zentrikPage.review());
  const formula = await page.$eval('#accuracy-formula', (el) => el.textContent);
  const scale = Number(/e\^\(−loss \/ (\d+)\)/.exec(formula)[1]);
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const expected = ['w', 'b'].map((side, k) => mean(review.judged.filter((_, i) => i % 2 === k).map((loss) => 100 * Math.exp(-loss / scale))));
  const shown = await page.$$eval('#accuracy-w, #accuracy-b', (els) => els.map((e) => e.textContent));
  check(shown[0] === `${expected[0].toFixed(1)} %` && shown[1] === `${expected[1].toFixed(1)} %`,
        `accuracy shown ${shown.join(', ')}, by the formula ${expected.map((x) => x.toFixed(1)).join(', ')}`);
  const annotated = await page.$eval('#review-annotated', (el) => el.value);
  check(annotated.includes(`[WhiteAccuracy "${expected[0].toFixed(1)}"]`) && annotated.includes(`[BlackAccuracy "${expected[1].toFixed(1)}"]`) &&
        /\[WhiteACPL "\d+"\]/.test(annotated) && /\[BlackACPL "\d+"\]/.test(annotated), `the annotated PGN's headers:\n${annotated}`);
  console.log(`  accuracy White ${shown[0]}, Black ${shown[1]} (100 e^(-loss/${scale}) averaged)`);
}

const RUY_LOPEZ = '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 h6 10. d4 Re8';

// The opening of a known game, on every tab and in the PGN headers.
async function opening(page) {
  await page.click('#tab-analyse');
  await typeInto(page, '#pgn', RUY_LOPEZ);
  await page.click('#load-pgn');
  await waitFor(page, () => /^C93 Ruy Lopez/.test(document.querySelector('#opening').textContent), 2000, 'the opening named on the Analyse tab');
  const name = await page.$eval('#opening', (el) => el.textContent);
  await waitFor(page, () => document.querySelector('#pgn').value.includes('[ECO "C93"]') &&
                  /\[Opening "Ruy Lopez[^"]*"\]/.test(document.querySelector('#pgn').value), 1000, 'ECO and Opening headers');
  await page.click('#tab-play');
  check((await page.$eval('#opening', (el) => el.textContent)) === name, 'the opening on the Play tab');
  await page.click('#tab-review');
  await page.click('#review-take');
  await page.select('#review-time', '100');
  const mark = await recordLength(page);
  await page.click('#review-start');
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'review-done'), 15000, 'the review of the Ruy Lopez', mark);
  check((await page.$eval('#opening', (el) => el.textContent)).startsWith('C93'), 'the opening on the Review tab');
  check((await page.$eval('#review-annotated', (el) => el.value)).includes('[ECO "C93"]'), 'ECO in the annotated PGN');
  // A new game has no opening yet.
  await page.click('#tab-play');
  await page.click('#new-game');
  await waitFor(page, () => document.querySelector('#opening').textContent === '', 1000, 'no opening at the start position');
  console.log(`  ${name}`);
}

// The game, its side lines, the tab and the settings kept across a reload;
// the game opened from a link; hostile links and a corrupted saved page
// refused with a message and the start position.
async function keeping(page) {
  await moveTree(page);
  await page.select('#multipv', '3');
  await page.select('#evaluation', 'design');
  await sleep(400);
  const before = await pageTree(page);
  await page.reload({ waitUntil: 'load' });
  await waitFor(page, () => window.zentrikPage && window.zentrikPage.ready(), 15000, 'the engine ready after the reload');
  const after = await pageTree(page);
  const settings = await page.evaluate(() => window.zentrikPage.settings());
  const tab = await page.$eval('#tab-analyse', (el) => el.getAttribute('aria-selected'));
  check(JSON.stringify(after) === JSON.stringify({ ...before, version: after.version }) && tab === 'true' && settings.multipv === 3 &&
        settings.evaluation === 'design', `after the reload: ${JSON.stringify(after)}, tab ${tab}, ${JSON.stringify(settings)}`);
  check((await page.$eval('#multipv', (el) => el.value)) === '3', 'the lines setting shown after the reload');
  await page.select('#evaluation', 'network');
  // The link of the game, opened in a fresh tab with nothing saved.
  await sleep(300);
  const url = await page.evaluate(() => window.location.href);
  check(url.includes('#pgn='), `the URL carries no game: ${url}`);
  const other = await page.browser().newPage();
  await other.setViewport(page.viewport());
  try {
    await linkedPages(other, url, before);
  } finally {
    await other.close();
    await page.bringToFront();
  }
  console.log(`  kept across a reload and opened from a link: ${before.line.join(' ')} (${before.size} moves in the tree)`);
}

async function linkedPages(other, url, before) {
  const errors = [];
  watchErrors(other, errors);
  const linked = async (href) => {
    await other.goto('about:blank');
    await other.goto(href, { waitUntil: 'load' });
    await waitFor(other, () => window.zentrikPage && window.zentrikPage.ready(), 15000, `the page of ${href.slice(0, 60)}`);
    return { tree: await pageTree(other), message: await other.$eval('#message-bar', (el) => (el.hidden ? '' : el.textContent)) };
  };
  await linked(new URL(url).origin);
  await other.evaluate(() => window.localStorage.clear());
  const opened = await linked(url);
  check(opened.tree.line.join(' ') === before.line.join(' ') && opened.tree.size === before.size && !opened.message,
        `the link opened ${JSON.stringify(opened)}`);
  const origin = new URL(url).origin;
  const hostile = [`${origin}/#pgn=%3Cscript%3Ealert(1)%3C%2Fscript%3E`, `${origin}/#fen=rnbqkbnr%2Fpppppppp%2F8%2F8%2F8%2F8%2FPPPPPPPP%2FRNBQKBNX+w+KQkq+-+0+1`,
                   `${origin}/#pgn=${'1.%20e4%20'.repeat(50000)}`, `${origin}/#fen=%E0%A4%A`];
  for (const href of hostile) {
    await other.evaluate(() => window.localStorage.clear());
    const got = await linked(href);
    check(got.tree.size === 0 && /cannot be opened/.test(got.message), `the link ${href.slice(0, 80)} gave ${JSON.stringify(got)}`);
  }
  const shownFen = await other.evaluate(() => window.zentrikPage.fen());
  check(shownFen.startsWith('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w'), `after a hostile link the board shows ${shownFen}`);
  // A corrupted saved page.
  for (const value of ['{"version":1,"tab":"play","settings":{"side":', '{"version":1,"game":{"pgn":"1. e4 e5 2. Ke3"},"settings":{"multipv":99}}']) {
    await other.evaluate((v) => window.localStorage.setItem('zentrik-page', v), value);
    const got = await linked(`${origin}/`);
    check(got.tree.size === 0 && /could not be read/.test(got.message), `the saved value ${value} gave ${JSON.stringify(got)}`);
  }
  check(errors.length === 0, `errors in the linked page:\n${errors.join('\n')}`);
}

// A search that fails in play: the board stays movable, the failure named.
async function failedSearch(page) {
  await page.click('#tab-play');
  await page.select('#side', 'w');
  await page.click('#new-game');
  await page.evaluate(() => window.zentrikPage.failNextSearch());
  const mark = await recordLength(page);
  await moveOnBoard(page, 'e2e4');
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'play-failed'), 2000, 'the failed search', mark);
  await sleep(100);
  const status = await page.$eval('#game-status', (el) => el.textContent);
  check(/failed/.test(status) && !(await page.evaluate(() => window.zentrikPage.thinking())), `the status reads "${status}"`);
  check(!(await page.$eval('#retry', (el) => el.hidden)), 'no retry offered');
  await page.click('#retry');
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'reply' && e.legal), 3000, 'the engine\'s move on retry', mark);
  console.log(`  "${status}", then the retry played`);
}

// The evaluation switch: the network for analysis (and review and play at
// full strength) by default, the hand-made evaluation when chosen and at a
// limited strength.
async function evaluationSwitch(page) {
  const lastNnue = async (mark) => (await sentSince(page, mark)).filter((c) => c.startsWith('setoption name Use NNUE')).pop() || '';
  await freshAnalysis(page);
  const sent = await page.evaluate(() => window.zentrikPage.record.filter((e) => e.type === 'sent').map((e) => e.command));
  let mark = await recordLength(page);
  await page.select('#evaluation', 'network');
  await page.click('#analyse');
  await waitFor(page, () => document.querySelectorAll('#lines tbody tr').length > 0, 3000, 'the analysis');
  const before = sent.filter((c) => c.startsWith('setoption name Use NNUE')).pop();
  const now = (await lastNnue(mark)) || before;
  check(now === 'setoption name Use NNUE value true', `the network by default: ${now}`);
  mark = await recordLength(page);
  await page.select('#evaluation', 'design');
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'sent' && e.command === 'setoption name Use NNUE value false'),
                2000, 'the hand-made evaluation chosen', mark);
  const order = await sentSince(page, mark);
  check(order.indexOf('setoption name Use NNUE value false') < order.findIndex((c) => c.startsWith('go ')), `not sent before the search: ${order.join(', ')}`);
  await page.click('#stop');
  await page.select('#evaluation', 'network');
  console.log('  Use NNUE true for the analysis by default, false when the hand-made evaluation is chosen');
}

// A 200-move tree (400 plies and side lines): a click on a move answers
// within a frame or two (a benchmark line, not a bound).
async function bigTree(page, label) {
  await page.bringToFront();
  const moves = [];
  for (let n = 1; n <= 200; ++n) moves.push(`${n}. ${n % 2 ? 'Nf3 Nf6' : 'Ng1 Ng8'}${n % 20 === 0 ? ` (${n}... Nc6 ${n + 1}. Nc3)` : ''}`);
  await page.click('#tab-analyse');
  await typeInto(page, '#pgn', moves.join(' '));
  await page.click('#load-pgn');
  await waitFor(page, () => window.zentrikPage.tree().size === 420, 3000, 'the 200-move tree');
  const times = await page.evaluate(async () => {
    const spans = [...document.querySelectorAll('#moves .san')];
    const out = [];
    for (const k of [10, 200, 399, 57, 300]) {
      const t0 = performance.now();
      spans[k].click();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      out.push(performance.now() - t0);
    }
    return out;
  });
  console.log(`benchmark: a click in a 200-move tree at ${label}: ${times.map((t) => t.toFixed(1)).join(', ')} ms to the board drawn`);
}

// After the first visit, with the server gone: the page from the service
// worker's cache, which still plays a move. Its own server and tab.
async function offline(browser) {
  const own = await serve();
  const page = await browser.newPage();
  const errors = [];
  watchErrors(page, errors);
  try {
    await page.goto(own.url, { waitUntil: 'load' });
    await waitFor(page, () => window.zentrikPage && window.zentrikPage.ready(), 15000, 'the engine ready');
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
    });
    await waitFor(page, () => Boolean(navigator.serviceWorker.controller), 5000, 'the service worker in control');
    const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
    check(manifest.start_url && manifest.icons.some((i) => i.sizes === '512x512'), 'the manifest');
    const client = await page.createCDPSession();
    const installability = await client.send('Page.getInstallabilityErrors');
    own.child.kill();
    await new Promise((resolve) => own.child.once('exit', resolve));
    const started = Date.now();
    await page.reload({ waitUntil: 'load' });
    const loaded = Date.now() - started;
    await waitFor(page, () => window.zentrikPage && window.zentrikPage.ready(), 15000, 'the engine ready offline');
    const ready = Date.now() - started;
    await page.click('#tab-play');
    await page.select('#side', 'w');
    await page.select('#time-control', 'fixed');
    await page.select('#think-time', '500');
    await page.click('#new-game');
    const mark = await recordLength(page);
    await moveOnBoard(page, 'e2e4');
    await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'reply' && e.legal), 3000, 'a move played offline', mark);
    const problems = installability.installabilityErrors.map((e) => e.errorId);
    check(problems.length === 0, `not installable: ${problems.join(', ')}`);
    const failed = errors.filter((e) => !/favicon/.test(e));
    check(failed.length === 0, `errors offline:\n${failed.join('\n')}`);
    console.log(`benchmark: reload from the offline cache ${loaded} ms to the load event, engine ready ${ready} ms`);
  } finally {
    own.child.kill();
    await page.close();
  }
}

// The phone: at 390 × 844 the board fills the width, nothing is off the
// screen, and moves are taps on a piece and a square; then the features
// again with taps.
async function phone(browser) {
  const page = await browser.newPage();
  const errors = [];
  watchErrors(page, errors);
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
  const url = phone.url;
  await page.goto(url, { waitUntil: 'load' });
  await waitFor(page, () => window.zentrikPage && window.zentrikPage.ready(), 15000, 'the engine ready on the phone');
  await page.evaluate(() => window.localStorage.clear());
  await page.goto(url, { waitUntil: 'load' });
  await waitFor(page, () => window.zentrikPage && window.zentrikPage.ready(), 15000, 'the engine ready on the phone');
  const board = await page.$eval('cg-container', (el) => el.getBoundingClientRect().width);
  check(board >= 0.9 * 390 && board <= 390, `the board is ${board} px wide on a 390 px screen`);
  const off = await page.evaluate(() => {
    const wide = document.scrollingElement.scrollWidth;
    const controls = [...document.querySelectorAll('button, select, input, textarea')].filter((el) => el.offsetParent !== null);
    return { wide, outside: controls.filter((el) => el.getBoundingClientRect().right > 391).map((el) => el.id) };
  });
  check(off.wide <= 390 && off.outside.length === 0, `off the screen: ${JSON.stringify(off)}`);
  await page.select('#think-time', String(THINK_MS));
  const mark = await recordLength(page);
  await moveOnBoard(page, 'e2e4', true);
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'user-move' && e.uci === 'e2e4'), 2000, 'the tapped move', mark);
  await waitFor(page, (b) => window.zentrikPage.record.slice(b).some((e) => e.type === 'reply' && e.legal), 3000, 'the reply on the phone', mark);
  await sleep(300);
  await page.screenshot({ path: SHOT_PHONE });
  for (const [name, run] of [['tree', moveTree], ['engine line', engineLine], ['clocks', clocks]]) {
    await run(page, true);
    console.log(`  on the phone: ${name}`);
  }
  await bigTree(page, '390 x 844');
  check(errors.length === 0, `errors on the phone:\n${errors.join('\n')}`);
  await page.close();
}

async function main() {
  await bundlePackagePage();
  const server = await serve();
  let chrome;
  let failed = 0;
  const only = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1].split(',') : null;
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
                       ['limited strength', seeds], ['move tree', moveTree], ['engine line', engineLine], ['clocks', clocks],
                       ['accuracy', accuracy], ['opening', opening], ['failed search', failedSearch],
                       ['evaluation switch', evaluationSwitch], ['keeping', keeping], ['200-move tree', (p) => bigTree(p, '1280 x 800')]];
    if (reviewBench) scenarios.push(['review timing', reviewTiming]);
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
        const last = await page.evaluate(() => window.zentrikPage.record.slice(-12).map((e) => e.command || `${e.type} ${e.uci || ''}`));
        console.log(`  the page's last records: ${last.join(' | ')}`);
        console.log(`  ${await page.evaluate(() => JSON.stringify([window.scrollY, document.querySelector('cg-container').getBoundingClientRect().top, window.zentrikPage.fen(), window.zentrikPage.clock(), document.querySelector('#game-status').textContent, window.zentrikPage.thinking(), document.querySelector('#tab-play').getAttribute('aria-selected')]))}`);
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
    phone.url = server.url;
    for (const [name, run] of [['phone', phone], ['offline', offline]]) {
      if (only && !only.includes(name)) continue;
      const started = Date.now();
      try {
        await run(browser);
        console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (error) {
        ++failed;
        console.log(`FAIL ${name}: ${error instanceof Failure ? error.message : error.stack}`);
      }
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
