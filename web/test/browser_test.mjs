// The page in a real browser: Debian's Chromium, headless, driven through
// puppeteer-core against the page as scripts/serve_web.py serves it.
//
//  - play: 8 moves of a game clicked on the board square by square, as a
//    person plays them; every engine reply (the last four at the weakest
//    UCI_Elo, when the engine offers it) must be legal in the page's chess.js
//    position and arrive within its thinking time plus 1 s; then take back,
//    flip, the PGN, and a new game as Black that the engine opens;
//  - analysis: a middlegame FEN with MultiPV 2 must show two lines of
//    growing depth within 3 s, and "Stop" must bring "bestmove" at once;
//  - bad FENs (one chess.js refuses, one only the engine refuses) must show
//    an error and leave the board as it was;
//  - the same page served without the isolation headers must say what the
//    browser lacks.
// Any console error, page error or unhandled rejection, in the page or in
// the engine's worker, fails the run. A screenshot goes to
// build/web/screenshot.png.
//
//   node test/browser_test.mjs [--chromium /usr/bin/chromium]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const screenshot = join(root, 'build', 'web', 'screenshot.png');
const chromiumArg = process.argv.indexOf('--chromium');
const chromium = chromiumArg > 0 ? process.argv[chromiumArg + 1] : process.env.CHROMIUM || '/usr/bin/chromium';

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
  const pgn = await page.$eval('#pgn', (el) => el.value);
  check(/\n1\. e4 /.test(pgn) && pgn.includes('8. '), `the PGN lacks the moves:\n${pgn}`);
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
    ['a piece letter chess.js does not know', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1'],
    ['a rank of nine squares', 'rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'],
    ['the side not to move in check', '4k3/8/8/8/8/8/4R3/4K3 w - - 0 1'],
  ];
  for (const [what, fen] of cases) {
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
  const server = await serve();
  const profile = mkdtempSync(join(tmpdir(), 'zentrik-chromium-'));
  const args = [
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-gpu', '--disable-quic', '--window-size=1280,800',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let browser;
  let failed = 0;
  try {
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile,
                                       defaultViewport: { width: 1280, height: 800 } });
    const page = await browser.newPage();
    const errors = [];
    watchErrors(page, errors);
    await page.goto(server.url, { waitUntil: 'load' });
    await waitFor(page, () => window.zentrikPage && window.zentrikPage.ready(), 15000, 'the engine ready');

    const scenarios = [['play', play], ['analysis', analyse], ['bad FEN', badFens]];
    for (const [name, run] of scenarios) {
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
      await withoutIsolation(browser);
      console.log('ok   no isolation');
    } catch (error) {
      ++failed;
      console.log(`FAIL no isolation: ${error instanceof Failure ? error.message : error.stack}`);
    }
  } finally {
    if (browser) await browser.close();
    server.child.kill();
    rmSync(profile, { recursive: true, force: true });
  }
  console.log(failed === 0 ? `all scenarios passed; screenshot ${screenshot}` : `${failed} scenario(s) failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL ${error.stack || error}`);
  process.exit(1);
});
