// The page: a board to play against Zentrik, to analyse on, and to review a
// game with. Its parts: the store (store.js, the one source of truth), the
// board adapter (board.js, chessground), one controller per tab (tabs/),
// and the director (director.js), the one place that decides what the
// engine is doing. This file wires them together and draws what they share:
// the board, the game's move tree and PGN, the opening, the bars.
import '@lichess-org/chessground/assets/chessground.base.css';
import '@lichess-org/chessground/assets/chessground.brown.css';
import '@lichess-org/chessground/assets/chessground.cburnett.css';
import './style.css';

import { Board } from './board.js';
import { Director, threadCount } from './director.js';
import { Engine, missingFeatures } from './engine.js';
import { openingOf } from './openings.js';
import { INITIAL_FEN, gameOverText, resultText } from './rules.js';
import { STORAGE_KEY, Store, TABS, linkHash, readLink, restoreState, savedState, startGame } from './store.js';
import { Tree, treePgn } from './tree.js';
import { formatScore, whiteScore, whiteShare, whiteWdl } from './uci_info.js';
import { AnalyseTab } from './tabs/analyse.js';
import { PlayTab } from './tabs/play.js';
import { ReviewTab } from './tabs/review.js';
import { TreeView } from './views/tree_view.js';

// A table size that suits a browser tab.
const HASH_MB = 32;
const PROMOTIONS = { q: 'queen', r: 'rook', b: 'bishop', n: 'knight' };
const CORES = Math.max(1, navigator.hardwareConcurrency || 1);

const $ = (id) => document.getElementById(id);
const turnLetter = (pos) => (pos.turn === 'white' ? 'w' : 'b');

// Record of what happened, for people debugging the page and for the
// browser test: engine replies, analysis lines, answers to "stop".
const record = [];

// ---------------------------------------------------------------- the store

// What the page was (localStorage), then what the link says.
function storedText() {
  try {
    return window.localStorage.getItem(STORAGE_KEY);
  } catch {
    return null;
  }
}
const restored = restoreState(storedText());
const store = new Store(restored.state);
const messages = [];
if (restored.problems.length) messages.push(`Part of the saved page could not be read and was left at its default: ${restored.problems.join(', ')}.`);
const link = readLink(window.location.hash);
if (link instanceof Error) {
  messages.push(`This link cannot be opened (${link.message}); the board shows the start position.`);
  startGame(store.state, new Tree());
} else if (link) {
  startGame(store.state, link.tree);
  store.state.node = link.node;
  store.state.tab = 'analyse';
}
record.push({ type: 'restored', problems: restored.problems, link: link instanceof Error ? link.message : Boolean(link) });

// ---------------------------------------------------------------- engine and log

let logCount = 0;
function log(text, kind = 'line') {
  const entry = document.createElement('div');
  entry.className = kind;
  entry.textContent = text;
  $('log-lines').append(entry);
  $('log-count').textContent = `(${++logCount})`;
  if (kind === 'error') $('log').open = true;
}

function setStatus(text, error = false) {
  const status = $('engine-status');
  status.textContent = text;
  status.classList.toggle('error', error);
}

const engine = new Engine({
  onSend: (command) => record.push({ type: 'sent', command, t: performance.now() }),
  onLine: (line) => {
    if (line.startsWith('info string') || store.state.settings.logAll) log(line);
  },
  onError: (text) => {
    log(text, 'error');
    if (!engine.alive) {
      setStatus(text, true);
      store.update((s) => { s.engine.ready = false; s.engine.error = text; }, 'engine');
    }
  },
});

// ---------------------------------------------------------------- the page's parts

let openings = null;

// The tree and node the board shows: the review's on the Review tab.
function shown(state) {
  if (state.tab === 'review' && state.review) return { tree: state.review.tree, node: state.review.node };
  return { tree: state.tree, node: state.node };
}

// Every legal move of the node in UCI, each promotion with all four pieces
// (the engine may underpromote).
function legalUci(tree, node) {
  const game = tree.line(node);
  const moves = [];
  for (const [from, tos] of game.dests(node.pos)) {
    for (const to of tos) {
      for (const piece of ['queen', 'rook', 'bishop', 'knight']) {
        const move = game.boardMove(from, to, piece, node.pos);
        if (move) moves.push(game.uci(move, node.pos));
      }
    }
  }
  return [...new Set(moves)];
}

// The PGN of the game tree (side lines included) with its headers.
function gameHeaders(state) {
  const tree = state.tree;
  const main = tree.line(tree.end());
  const human = state.settings.side;
  const headers = new Map([
    ['Event', 'Zentrik in the browser'],
    ['Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.')],
    ['White', human === 'w' ? 'You' : 'Zentrik'],
    ['Black', human === 'b' ? 'You' : 'Zentrik'],
    ['Result', state.result && tree.end() === state.node ? state.result.result : resultText(main)],
  ]);
  if (state.clock) headers.set('TimeControl', `${state.clock.control.split('+')[0] * 60}+${state.clock.control.split('+')[1]}`);
  if (state.result && state.result.termination) headers.set('Termination', state.result.termination);
  if (tree.chess960) headers.set('Variant', 'Chess960');
  if (tree.chess960 || tree.startFen !== INITIAL_FEN) {
    headers.set('SetUp', '1');
    headers.set('FEN', tree.startFen);
  }
  const opening = pageOpening(main.positions);
  if (opening) {
    headers.set('ECO', opening.eco);
    headers.set('Opening', opening.name);
  }
  return headers;
}
const gamePgn = (state) => treePgn(state.tree, gameHeaders(state));
const pageOpening = (positions) => openingOf(openings, positions);

const page = { store, engine, record, $, log, legalUci, gamePgn, openingOf: pageOpening };
page.board = new Board($('board'), (orig, dest) => boardMove(orig, dest));
const play = new PlayTab(page);
const analyse = new AnalyseTab(page);
const review = new ReviewTab(page);
const director = new Director(engine, store, { play: play.search, analyse: analyse.search, review: review.search }, CORES);
page.director = director;
const gameView = new TreeView($('moves'), (node) => goTo(node));

// ---------------------------------------------------------------- moving

function boardMove(orig, dest) {
  const state = store.state;
  const { tree, node } = shown(state);
  const game = tree.line(node);
  const move = game.boardMove(orig, dest, PROMOTIONS[state.settings.promotion], node.pos);
  if (!move) {
    scheduleDraw('board');
    return;
  }
  const uci = game.uci(move, node.pos);
  record.push({ type: 'user-move', uci, t: performance.now() });
  const child = tree.play(node, move);
  if (state.tab === 'review') {
    store.update(() => { state.review.node = child; }, 'review');
  } else {
    store.update((s) => {
      s.node = child;
      s.failure = null;
    }, 'tree', 'play');
    if (state.tab === 'play') play.userMoved();
  }
}

// The cursor of the tab's tree to node.
function goTo(node) {
  if (!node) return;
  const state = store.state;
  record.push({ type: 'goto', node: node.id, ply: node.ply, t: performance.now() });
  if (state.tab === 'review' && state.review) review.go(node);
  else store.update((s) => { s.node = node; }, 'tree');
}

// The side line at the cursor made the main line, or deleted.
function promote() {
  const state = store.state;
  const { tree, node } = shown(state);
  tree.promote(node);
  if (state.tab === 'review' && state.review) {
    // The reviewed line is no longer the main line: its figures go.
    const r = state.review;
    store.update(() => {
      r.game = r.tree.line(r.tree.end());
      r.evals = [];
      r.judged = [];
      r.running = false;
      r.version += 1;
      r.status = 'The main line has changed: review it again.';
    }, 'review');
  } else {
    store.update(null, 'tree');
  }
}

function removeLine() {
  const state = store.state;
  const { tree, node } = shown(state);
  if (!node.parent) return;
  if (state.tab === 'review' && state.review) {
    if (tree.isMainline(node)) return;
    store.update(() => { state.review.node = tree.remove(node); }, 'review');
  } else {
    store.update((s) => { s.node = tree.remove(node); }, 'tree');
  }
}

// ---------------------------------------------------------------- tabs and settings

function setTab(tab) {
  const state = store.state;
  if (state.tab === tab) return;
  if (state.tab === 'play') play.pause();
  store.update((s) => {
    s.tab = tab;
    if (tab !== 'analyse') s.analysing = false;
    if (tab === 'analyse') s.analysisNote = '';
  }, 'tab', 'tree', 'analysis');
  if (tab === 'play') play.resume();
  if (tab === 'analyse') analyse.showFen(store.state);
  if (tab === 'review' && !$('review-pgn').value.trim() && state.tree.size > 0) review.takeGame();
}

// Each setting's input: the store's value drawn into it, a change read
// back (numbers as numbers, switches as booleans).
const INPUTS = {
  side: 'side', 'time-control': 'timeControl', 'think-time': 'thinkMs', strength: 'strength', seed: 'seed',
  promotion: 'promotion', threads: 'threads', multipv: 'multipv', 'review-time': 'reviewMs', chess960: 'chess960',
  evaluation: 'evaluation', 'log-all': 'logAll',
};
const NUMBERS = new Set(['thinkMs', 'seed', 'threads', 'multipv', 'reviewMs']);

function readInput(id) {
  const el = $(id);
  const key = INPUTS[id];
  if (el.type === 'checkbox') return el.checked;
  if (key === 'seed') return Math.max(0, Math.min(2147483647, Math.floor(Number(el.value) || 0)));
  return NUMBERS.has(key) ? Number(el.value) : el.value;
}

function drawInputs(state) {
  for (const [id, key] of Object.entries(INPUTS)) {
    const el = $(id);
    if (document.activeElement === el && el.type !== 'checkbox') continue;
    let value = state.settings[key];
    if (key === 'threads') value = threadCount(state.settings, new Map([['Threads', { max: CORES }]]), CORES);
    if (el.type === 'checkbox') el.checked = Boolean(value);
    else if (el.value !== String(value)) el.value = String(value);
  }
}

function settingChanged(id) {
  const key = INPUTS[id];
  const value = readInput(id);
  store.update((s) => { s.settings[key] = value; }, 'settings');
  if (key === 'threads') {
    // Sent at once, and again before each search as it needs.
    record.push({ type: 'threads', value, t: performance.now() });
    const state = store.state;
    const limited = state.tab === 'play' && state.settings.strength !== 'full';
    if (state.engine.options.has('Threads')) {
      director.setOnce('Threads', limited ? 1 : threadCount(state.settings, state.engine.options, CORES)).catch(() => {});
    }
  }
  if (key === 'chess960') play.newGame();
  if (key === 'side') page.board.orient(value === 'w' ? 'white' : 'black');
}

function offerStrength(options) {
  const elo = options.get('UCI_Elo');
  if (!elo || !Number.isFinite(elo.min) || !Number.isFinite(elo.max)) return;
  const select = $('strength');
  select.replaceChildren(new Option('Full strength', 'full'));
  const step = Math.max(50, Math.round((elo.max - elo.min) / 6 / 50) * 50);
  for (let value = elo.max; value >= elo.min; value -= step) select.append(new Option(`Elo ${value}`, String(value)));
  if (!select.querySelector(`option[value="${elo.min}"]`)) select.append(new Option(`Elo ${elo.min}`, String(elo.min)));
  $('strength-row').hidden = false;
  if (options.has('UCI_Seed')) $('seed-row').hidden = false;
  if (!select.querySelector(`option[value="${store.state.settings.strength}"]`)) store.state.settings.strength = 'full';
}

// The threads setting: 1 to the browser's cores, by default one fewer than
// the cores and at most 4. A note says when the engine offers fewer.
function offerThreads(options) {
  const select = $('threads');
  select.replaceChildren();
  for (let n = 1; n <= CORES; ++n) select.append(new Option(String(n), String(n)));
  if (store.state.settings.threads > CORES) store.state.settings.threads = 0;
  const option = options.get('Threads');
  const max = option && Number.isFinite(option.max) ? option.max : 1;
  $('threads-note').textContent = max < CORES ? `(this engine searches on at most ${max})` : '';
}

// ---------------------------------------------------------------- drawing

// One schedule for every redraw: the parts changed since the last one are
// drawn together, at the next animation frame for the frequent changes
// (analysis lines, clocks) and before any other event for the rest, so
// that the board takes the next click in the position the store has.
const FREQUENT = new Set(['lines', 'clock']);
const dirty = new Set();
let drawScheduled = null;
function scheduleDraw(...parts) {
  for (const p of parts) dirty.add(p);
  const soon = parts.some((p) => !FREQUENT.has(p));
  if (drawScheduled === 'soon' || (drawScheduled === 'frame' && !soon)) return;
  const run = () => {
    if (!drawScheduled) return;
    drawScheduled = null;
    const changed = new Set(dirty);
    dirty.clear();
    draw(changed);
  };
  drawScheduled = soon ? 'soon' : 'frame';
  if (soon) queueMicrotask(run);
  else requestAnimationFrame(run);
}

function boardArrows(state, tree, node) {
  const arrows = [];
  if (state.tab === 'analyse' && state.linesFen === tree.fen(node)) {
    const brushes = ['blue', 'paleBlue', 'paleGreen'];
    state.lines.forEach((line, k) => {
      if (line && line.pv[0]) arrows.push({ from: line.pv[0].slice(0, 2), to: line.pv[0].slice(2, 4), brush: brushes[k] });
    });
  } else if (state.tab === 'review' && state.review) {
    const e = review.evalShown(state.review);
    if (e && e.best && e.best !== '0000') arrows.push({ from: e.best.slice(0, 2), to: e.best.slice(2, 4), brush: 'green' });
  }
  return arrows;
}

function drawEval(score) {
  const share = score ? whiteShare(score) : 50;
  $('eval-white').style.height = `${share}%`;
  $('eval-text').textContent = score ? formatScore(score) : '';
}

// The win/draw/loss bar (White's win, the draw, Black's win, per mille),
// shown once the engine has sent a "wdl".
function drawWdl(wdl) {
  const bar = $('wdl');
  bar.hidden = !wdl;
  if (!wdl) return;
  const total = wdl[0] + wdl[1] + wdl[2] || 1;
  ['wdl-win', 'wdl-draw', 'wdl-loss'].forEach((id, k) => {
    const share = (100 * wdl[k]) / total;
    $(id).style.width = `${share}%`;
    $(id).textContent = share >= 8 ? `${share.toFixed(0)}%` : '';
  });
  bar.title = `White wins ${(wdl[0] / 10).toFixed(1)}%, draw ${(wdl[1] / 10).toFixed(1)}%, Black wins ${(wdl[2] / 10).toFixed(1)}%`;
}

let pgnDrawn = null;
const pgnShown = (state) => `${state.tree.root.id} ${state.tree.version} ${Boolean(openings)} ${state.result ? state.result.result : ''} ${state.settings.side}`;
function draw(parts) {
  const state = store.state;
  const { tree, node } = shown(state);
  const game = tree.line(node);
  const over = gameOverText(game) !== '';
  let movable = false;
  if (state.tab === 'play') movable = play.movable(state) && !over;
  else if (state.tab === 'analyse') movable = !over;
  else movable = Boolean(state.review) && !state.review.running && !over;
  const last = node.parent ? node.uci : null;
  page.board.show({
    fen: tree.fen(node), turn: node.pos.turn, lastMove: last, check: node.pos.isCheck(),
    movable: movable ? node.pos.turn : undefined, dests: movable ? game.dests(node.pos) : new Map(),
  });
  page.board.arrows(boardArrows(state, tree, node));

  for (const name of TABS) {
    $(`tab-${name}`).setAttribute('aria-selected', String(state.tab === name));
    $(`${name}-panel`).hidden = state.tab !== name;
  }
  $('game-moves').hidden = state.tab === 'review';
  $('tree-tools').hidden = state.tab === 'play';
  $('tree-promote').disabled = tree.isMainline(node) || (state.tab === 'review' && state.review && state.review.running);
  $('tree-delete').disabled = !node.parent || (state.tab === 'review' && tree.isMainline(node));
  $('chess960').disabled = Boolean(state.review && state.review.running);

  if (state.tab !== 'review') gameView.draw(state.tree, state.node);
  // The PGN box shows the game, except while it holds text of the user's
  // that the game has not changed since.
  const pgnKey = pgnShown(state);
  if (pgnKey !== pgnDrawn) {
    pgnDrawn = pgnKey;
    $('pgn').value = gamePgn(state);
  }
  // The game's opening: the deepest named position of the line through the
  // position shown to its end.
  const opening = pageOpening(tree.line(tree.end(node)).positions);
  $('opening').textContent = opening ? `${opening.eco} ${opening.name}` : '';
  $('opening').title = opening ? `The deepest named position of this game, at ply ${opening.ply} (pgn-extract's eco.pgn)` : '';

  // The bars: the analysis' first line, the review's evaluation.
  if (state.tab === 'analyse' && state.linesFen === tree.fen(node) && state.lines[0]) {
    const turn = state.linesFen.split(' ')[1];
    drawEval(whiteScore(state.lines[0].score, turn));
    drawWdl(state.lines[0].wdl ? whiteWdl(state.lines[0].wdl, turn) : null);
  } else if (state.tab === 'review' && state.review && review.evalShown(state.review)) {
    const e = review.evalShown(state.review);
    drawEval(e.score.mate === 0 ? { mate: e.white > 50 ? 1 : -1 } : e.score);
    drawWdl(null);
  } else {
    drawEval(null);
    drawWdl(null);
  }

  play.render(state);
  if (state.tab === 'analyse') analyse.render(state, parts);
  review.render(state);
  drawInputs(state);
  $('message').textContent = state.message;
  $('message-bar').hidden = !state.message;
}

// ---------------------------------------------------------------- keeping the page

let saveTimer = null;
function save() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    const state = store.state;
    try {
      window.localStorage.setItem(STORAGE_KEY, JSON.stringify(savedState(state)));
    } catch (error) {
      log(`The page could not be saved: ${error.message}`, 'error');
    }
    const hash = linkHash(state);
    const url = `${window.location.pathname}${window.location.search}${hash}`;
    if (url !== `${window.location.pathname}${window.location.search}${window.location.hash}`) window.history.replaceState(null, '', url);
    record.push({ type: 'saved', t: performance.now() });
  }, 200);
}

store.subscribe((state, parts) => {
  scheduleDraw(...parts);
  if (!parts.has('lines') || parts.size > 1) save();
});

// ---------------------------------------------------------------- start

function wire() {
  $('flip').addEventListener('click', () => page.board.flip());
  for (const name of TABS) $(`tab-${name}`).addEventListener('click', () => setTab(name));
  for (const id of Object.keys(INPUTS)) $(id).addEventListener('change', () => settingChanged(id));
  $('pgn').addEventListener('input', () => { pgnDrawn = pgnShown(store.state); });
  $('tree-promote').addEventListener('click', promote);
  $('tree-delete').addEventListener('click', removeLine);
  const step = (to) => () => {
    const { tree, node } = shown(store.state);
    goTo(to(tree, node));
  };
  const steps = {
    start: (tree) => tree.root,
    back: (tree, node) => node.parent,
    forward: (tree, node) => node.children[0],
    end: (tree, node) => tree.end(node),
  };
  for (const [name, to] of Object.entries(steps)) $(`step-${name}`).addEventListener('click', step(to));
  const keys = { ArrowLeft: 'back', ArrowRight: 'forward', ArrowUp: 'start', Home: 'start', ArrowDown: 'end', End: 'end' };
  document.addEventListener('keydown', (event) => {
    if (store.state.tab === 'play' || !keys[event.key] || event.target.closest('textarea, input, select')) return;
    event.preventDefault();
    step(steps[keys[event.key]])();
  });
  $('message-close').addEventListener('click', () => store.update((s) => { s.message = ''; }, 'message'));
  const copier = (from, status) => async () => {
    try {
      await navigator.clipboard.writeText($(from).value);
      $(status).textContent = 'Copied';
    } catch {
      $(from).select();
      $(status).textContent = 'Select and copy the text above';
    }
  };
  $('copy-pgn').addEventListener('click', copier('pgn', 'copy-status'));
  $('review-copy').addEventListener('click', copier('review-annotated', 'review-copy-status'));
  $('copy-link').addEventListener('click', async () => {
    save();
    const url = `${window.location.origin}${window.location.pathname}${linkHash(store.state)}`;
    try {
      await navigator.clipboard.writeText(url);
      $('copy-status').textContent = 'Link copied';
    } catch {
      $('copy-status').textContent = url;
    }
  });
}

function loadOpenings() {
  fetch('openings.json')
    .then((response) => (response.ok ? response.json() : Promise.reject(new Error(`openings.json: ${response.status}`))))
    .then((table) => {
      openings = table;
      store.update(null, 'openings');
    })
    .catch((error) => log(`No opening names: ${error.message}`, 'error'));
}

// After the first visit the page, the engine and the opening names come
// from the service worker's cache, with or without a network.
function registerOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js').catch((error) => log(`No offline copy: ${error.message}`, 'error'));
}

async function start() {
  wire();
  page.board.orient(store.state.settings.side === 'w' ? 'white' : 'black');
  if (messages.length) store.state.message = messages.join(' ');
  store.update(null, 'tree', 'tab', 'settings');
  loadOpenings();
  registerOffline();
  if (store.state.tab === 'play') play.resume();
  const missing = missingFeatures();
  if (missing.length > 0) {
    const banner = $('unsupported');
    banner.textContent =
      `This browser cannot run the engine here: it lacks ${missing.join(' and ')}. ` +
      'The engine reads its input from a SharedArrayBuffer, which browsers give only to pages ' +
      'served cross-origin isolated (headers Cross-Origin-Opener-Policy: same-origin and ' +
      'Cross-Origin-Embedder-Policy: require-corp, as "bash scripts/web.sh" serves them).';
    banner.hidden = false;
    setStatus('Engine unavailable', true);
    return;
  }
  try {
    await engine.start();
    offerStrength(engine.options);
    offerThreads(engine.options);
    await director.setOnce('Hash', HASH_MB);
    if (engine.options.has('UCI_ShowWDL')) await director.setOnce('UCI_ShowWDL', 'true');
    await engine.isReady();
    setStatus('Engine ready');
  } catch (error) {
    setStatus(String(error.message || error), true);
    return;
  }
  store.update((s) => {
    s.engine.ready = true;
    s.engine.options = engine.options;
  }, 'engine', 'settings');
}

// For debugging and for the browser test: the page's own view of the game.
const state = () => store.state;
window.zentrikPage = {
  record,
  fen: () => state().tree.fen(state().node),
  shownFen: () => shown(state()).tree.fen(shown(state()).node),
  options: () => [...state().engine.options.keys()],
  history: () => state().tree.line(state().node).sans.slice(),
  uciMoves: () => state().tree.line(state().node).uciMoves(),
  legalUci: () => legalUci(state().tree, state().node),
  turn: () => turnLetter(state().node.pos),
  chess960: () => state().tree.chess960,
  thinking: () => Boolean(state().engine.search && state().engine.search.key === `play ${state().node.id}`),
  analysing: () => state().analysing,
  newGame: (number) => play.newGame(number),
  threads: () => threadCount(state().settings, state().engine.options, CORES),
  review: () => state().review && {
    running: state().review.running, plies: state().review.game.plies, evaluated: state().review.evals.length,
    ply: state().review.node.ply, marks: state().review.judged.map((j) => (j && j.mark ? j.mark.nag : '')),
    evals: state().review.evals.map((e) => e.white), judged: state().review.judged.map((j) => j && j.loss),
  },
  tree: () => {
    const { tree, node } = shown(state());
    return { size: tree.size, line: tree.line(node).sans.slice(), mainline: tree.isMainline(node), version: tree.version };
  },
  clock: () => state().clock && JSON.parse(JSON.stringify(state().clock)),
  // The time a side has left, for the test of a flag that falls.
  setClock: (side, ms) => {
    const clock = state().clock;
    if (!clock) return;
    if (clock.running === side) clock.since = performance.now();
    clock.left[side] = ms;
    play.watchClock();
  },
  failNextSearch: () => { director.failNext = true; },
  result: () => state().result,
  opening: () => pageOpening(shown(state()).tree.line(shown(state()).tree.end(shown(state()).node)).positions),
  settings: () => ({ ...state().settings }),
  ready: () => state().engine.ready,
};

start();
