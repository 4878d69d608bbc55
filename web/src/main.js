// The page: a board to play against Zentrik, to analyse on, and to review a
// game with. The board and its move input are chessground's, the rules
// (standard chess and Chess960), SAN and PGN chessops's (rules.js); the
// engine runs in a Web Worker (engine.js).
import '@lichess-org/chessground/assets/chessground.base.css';
import '@lichess-org/chessground/assets/chessground.brown.css';
import '@lichess-org/chessground/assets/chessground.cburnett.css';
import './style.css';

import { Chessground } from '@lichess-org/chessground';

import { Engine, missingFeatures } from './engine.js';
import { THRESHOLDS, annotatedPgn, finalEval, judgeGame, searchedEval } from './review.js';
import {
  Game, INITIAL_FEN, chess960Fen, gameFromPgn, gameOverText, isOver, moveNumber, moveSan, resultText, variationSan,
} from './rules.js';
import { formatRate, formatScore, parseInfo, parseInfoFields, whiteScore, whiteShare, whiteWdl } from './uci_info.js';

// A table size that suits a browser tab.
const HASH_MB = 32;
const PROMOTIONS = { q: 'queen', r: 'rook', b: 'bishop', n: 'knight' };

const $ = (id) => document.getElementById(id);

const state = {
  mode: 'play',
  game: new Game(),
  human: 'w',
  // Bumped by every change of the game that is not the engine's reply: a
  // reply computed for an older game is dropped.
  generation: 0,
  thinking: false,
  analysing: false,
  lines: [],
  linesFen: null,
  stats: null,
  options: new Map(),
  // The review: its game, evaluations, judgements and the ply on the board.
  review: null,
};

// Record of what happened, for people debugging the page and for the
// browser test: engine replies, analysis lines, answers to "stop".
const record = [];

const engine = new Engine({
  onSend: (command) => record.push({ type: 'sent', command, t: performance.now() }),
  onLine: (line) => {
    if (line.startsWith('info string') || $('log-all').checked) log(line);
  },
  onError: (text) => {
    log(text, 'error');
    if (!engine.alive) setStatus(text, true);
  },
});

const ground = Chessground($('board'), {
  fen: INITIAL_FEN,
  orientation: 'white',
  movable: { free: false, showDests: true, events: { after: onBoardMove } },
  premovable: { enabled: false },
  draggable: { enabled: true },
  animation: { duration: 150 },
  drawable: { enabled: true, visible: true },
});

// ---------------------------------------------------------------- helpers

function setStatus(text, error = false) {
  const status = $('engine-status');
  status.textContent = text;
  status.classList.toggle('error', error);
}

let logCount = 0;
function log(text, kind = 'line') {
  const entry = document.createElement('div');
  entry.className = kind;
  entry.textContent = text;
  $('log-lines').append(entry);
  $('log-count').textContent = `(${++logCount})`;
  if (kind === 'error') $('log').open = true;
}

const turnLetter = (pos) => (pos.turn === 'white' ? 'w' : 'b');

function legalUci(game = state.game) {
  const moves = [];
  for (const [from, tos] of game.dests()) {
    for (const to of tos) {
      const move = game.boardMove(from, to);
      if (move) moves.push(game.uci(move, game.pos));
    }
  }
  return [...new Set(moves)];
}

function changed() {
  state.generation += 1;
}

function pgnHeaders(game) {
  const headers = new Map([
    ['Event', 'Zentrik in the browser'],
    ['Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.')],
    ['White', state.human === 'w' ? 'You' : 'Zentrik'],
    ['Black', state.human === 'b' ? 'You' : 'Zentrik'],
    ['Result', resultText(game)],
  ]);
  if (game.chess960) headers.set('Variant', 'Chess960');
  if (game.chess960 || game.startFen !== INITIAL_FEN) {
    headers.set('SetUp', '1');
    headers.set('FEN', game.startFen);
  }
  return headers;
}

// ---------------------------------------------------------------- drawing

// The game and ply the board shows: the review's in review mode.
function shown() {
  if (state.mode === 'review' && state.review) return { game: state.review.game, ply: state.review.ply };
  return { game: state.game, ply: state.game.plies };
}

function movableColor() {
  const pos = state.game.pos;
  if (state.mode === 'review' || isOver(state.game)) return undefined;
  const turn = pos.turn;
  if (state.mode === 'analyse') return turn;
  if (state.thinking || turnLetter(pos) !== state.human) return undefined;
  return turn;
}

function drawBoard() {
  const { game, ply } = shown();
  const pos = game.positions[ply];
  const last = ply > 0 ? game.moves[ply - 1] : null;
  const color = movableColor();
  const lastMove = last ? game.uci(last, game.positions[ply - 1]) : null;
  ground.set({
    fen: game.fen(ply),
    turnColor: pos.turn,
    lastMove: lastMove ? [lastMove.slice(0, 2), lastMove.slice(2, 4)] : undefined,
    check: pos.isCheck(),
    movable: { color, dests: color ? game.dests() : new Map() },
  });
  drawArrows();
}

// An arrow for the first move of each analysis line, the strongest line's
// boldest; in a review, the engine's best move in the position shown.
function drawArrows() {
  const shapes = [];
  const brushes = ['paleBlue', 'paleGreen', 'paleGrey'];
  if (state.mode === 'analyse' && state.linesFen === state.game.fen()) {
    state.lines.forEach((line, k) => {
      if (!line || !line.pv[0]) return;
      const move = line.pv[0];
      shapes.push({ orig: move.slice(0, 2), dest: move.slice(2, 4), brush: k === 0 ? 'blue' : brushes[k - 1] });
    });
  } else if (state.mode === 'review' && state.review) {
    const e = state.review.evals[state.review.ply];
    if (e && e.best && e.best !== '0000') shapes.push({ orig: e.best.slice(0, 2), dest: e.best.slice(2, 4), brush: 'green' });
  }
  ground.setAutoShapes(shapes);
}

// The move list of a game: SAN with move numbers, each a button to its
// position in a review, marked by the review's judgements.
function moveListInto(list, game, judged = [], current = -1) {
  list.replaceChildren();
  const start = game.positions[0];
  game.sans.forEach((san, i) => {
    const { number, white } = moveNumber(start, i);
    if (white || i === 0) {
      const label = document.createElement('span');
      label.className = 'number';
      label.textContent = white ? `${number}.` : `${number}...`;
      list.append(label);
    }
    const move = document.createElement('span');
    move.className = 'san';
    move.dataset.ply = String(i + 1);
    const judgement = judged[i];
    move.textContent = san + (judgement && judgement.mark ? judgement.mark.nag : '');
    if (judgement) {
      move.title = `${judgement.loss.toFixed(1)}% win chance lost` +
        (judgement.mark ? ` (${judgement.mark.name})` : '') + (judgement.better ? `; ${judgement.better} was best` : '');
    }
    if (judgement && judgement.mark) move.classList.add(judgement.mark.name);
    if (i + 1 === current) move.classList.add('current');
    list.append(move);
    if (judgement && judgement.better) {
      const better = document.createElement('span');
      better.className = 'better';
      better.textContent = `(${judgement.better})`;
      list.append(better);
    }
  });
}

function drawMoves() {
  const game = state.game;
  moveListInto($('moves'), game);
  const headers = pgnHeaders(game);
  $('pgn').value = annotatedPgn(game, headers, [], []);
}

function drawStatus() {
  const over = gameOverText(state.game);
  let text = over;
  if (!over && state.mode === 'play') {
    if (state.thinking) text = 'Zentrik is thinking…';
    else if (turnLetter(state.game.pos) === state.human) text = 'Your move';
  }
  $('game-status').textContent = text;
}

let linesScheduled = false;
function drawLines() {
  if (linesScheduled) return;
  linesScheduled = true;
  requestAnimationFrame(() => {
    linesScheduled = false;
    const body = $('lines').tBodies[0];
    body.replaceChildren();
    const turn = state.linesFen ? state.linesFen.split(' ')[1] : 'w';
    for (const line of state.lines) {
      if (!line) continue;
      const row = body.insertRow();
      row.insertCell().textContent = String(line.depth);
      row.insertCell().textContent = formatScore(whiteScore(line.score, turn));
      row.insertCell().textContent = variationSan(state.linesFen, line.pv);
    }
    const stats = state.stats;
    const parts = [];
    if (stats) {
      if (Number.isFinite(stats.depth)) parts.push(`depth ${stats.depth}${Number.isFinite(stats.seldepth) ? `/${stats.seldepth}` : ''}`);
      if (Number.isFinite(stats.nps)) parts.push(formatRate(stats.nps));
      if (Number.isFinite(stats.nodes)) parts.push(`${stats.nodes.toLocaleString('en')} nodes`);
      if (Number.isFinite(stats.hashfull)) parts.push(`hash ${(stats.hashfull / 10).toFixed(1)}% full`);
    }
    $('search-stats').textContent = parts.join(' · ');
    const best = state.lines[0];
    if (best) {
      drawEval(whiteScore(best.score, turn));
      drawWdl(best.wdl ? whiteWdl(best.wdl, turn) : null);
    }
    drawArrows();
  });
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
  if (!wdl) {
    bar.hidden = true;
    return;
  }
  bar.hidden = false;
  const total = wdl[0] + wdl[1] + wdl[2] || 1;
  ['wdl-win', 'wdl-draw', 'wdl-loss'].forEach((id, k) => {
    const share = (100 * wdl[k]) / total;
    $(id).style.width = `${share}%`;
    $(id).textContent = share >= 8 ? `${share.toFixed(0)}%` : '';
  });
  bar.title = `White wins ${(wdl[0] / 10).toFixed(1)}%, draw ${(wdl[1] / 10).toFixed(1)}%, Black wins ${(wdl[2] / 10).toFixed(1)}%`;
}

function drawAll() {
  drawBoard();
  drawMoves();
  drawStatus();
  const reviewing = Boolean(state.review && state.review.running);
  $('analyse').disabled = !engine.alive || state.analysing || reviewing;
  $('stop').disabled = !state.analysing;
  $('review-start').disabled = !engine.alive || reviewing;
  $('review-stop').disabled = !reviewing;
  $('chess960').disabled = reviewing;
}

// ---------------------------------------------------------------- playing

function onBoardMove(orig, dest) {
  const game = state.game;
  const move = game.boardMove(orig, dest, PROMOTIONS[$('promotion').value]);
  if (!move) {
    drawBoard();
    return;
  }
  const uci = game.uci(move, game.pos);
  game.play(move);
  record.push({ type: 'user-move', uci, t: performance.now() });
  changed();
  afterPositionChange();
}

// What follows any change of the position: redraw, then the engine's reply
// (playing) or a fresh analysis (analysing).
function afterPositionChange() {
  drawAll();
  if (state.mode === 'play') maybeEngineMove();
  else if (state.mode === 'analyse' && state.analysing) restartAnalysis();
}

// Options are sent only when they change: every search states what it
// needs (a review between two moves of a game, the game's own rules).
const optionsSent = new Map();
function setOnce(name, value) {
  const text = String(value);
  if (optionsSent.get(name) === text) return Promise.resolve();
  optionsSent.set(name, text);
  return engine.setOption(name, text);
}

// Full strength, or the strength chosen on the Play tab (limited true).
async function applyStrength(limited) {
  const elo = state.options.get('UCI_Elo');
  if (!elo) return;
  const value = limited ? $('strength').value : 'full';
  const limit = state.options.has('UCI_LimitStrength');
  if (value === 'full') {
    if (limit) await setOnce('UCI_LimitStrength', 'false');
    else await setOnce('UCI_Elo', elo.max);
  } else {
    if (limit) await setOnce('UCI_LimitStrength', 'true');
    await setOnce('UCI_Elo', value);
  }
}

// The threads the page searches with: the setting, within what the engine
// offers.
function threadCount() {
  const wanted = Number($('threads').value) || 1;
  const option = state.options.get('Threads');
  const max = option && Number.isFinite(option.max) ? option.max : 1;
  return Math.max(1, Math.min(wanted, max));
}

// At a limited strength one thread: the searches of several differ from
// run to run, and a seed is to replay a game.
async function applyThreads(limited) {
  if (!state.options.has('Threads')) return;
  await setOnce('Threads', limited && $('strength').value !== 'full' ? 1 : threadCount());
}

// What a search of the game needs set first; limited: at the strength
// chosen on the Play tab.
async function prepare(game, multipv, limited) {
  await setOnce('MultiPV', multipv);
  await setOnce('UCI_Chess960', game.chess960 ? 'true' : 'false');
  await applyStrength(limited);
  await applyThreads(limited);
}

async function maybeEngineMove() {
  const game = state.game;
  if (state.mode !== 'play' || state.thinking || !engine.alive) return;
  if (isOver(game) || turnLetter(game.pos) === state.human) return;
  const generation = state.generation;
  const thinkMs = Number($('think-time').value);
  const legal = legalUci();
  state.thinking = true;
  drawAll();
  const started = performance.now();
  let answer;
  try {
    await prepare(game, 1, true);
    answer = await engine.search(game.positionCommand(), `movetime ${thinkMs}`);
  } catch (error) {
    log(String(error.message || error), 'error');
    return;
  } finally {
    state.thinking = false;
  }
  const ms = performance.now() - started;
  if (generation !== state.generation || state.mode !== 'play') {
    drawAll();
    maybeEngineMove();
    return;
  }
  const move = game.engineMove(answer.best);
  if (move) game.play(move);
  record.push({ type: 'reply', uci: answer.best, legal: Boolean(move) && legal.includes(answer.best), ms, thinkMs,
                t: performance.now() });
  if (!move) log(`The engine answered ${answer.best}, not a legal move here`, 'error');
  drawAll();
}

// A new game from the standard start, or from a random Chess960 start
// when the switch is on (number picks one of the 960, for the tests).
function newGame(number) {
  engine.stop();
  const chess960 = $('chess960').checked;
  const n = Number.isInteger(number) ? number : Math.floor(Math.random() * 960);
  state.game = chess960 ? new Game(chess960Fen(n), true) : new Game();
  $('start-number').textContent = chess960 ? `Start position ${n} of 960` : '';
  changed();
  state.lines = [];
  state.stats = null;
  drawEval(null);
  drawWdl(null);
  setOnce('UCI_Chess960', chess960 ? 'true' : 'false').catch(() => {});
  applySeed();
  engine.newGame().catch(() => {});
  if (state.mode === 'analyse') $('fen-input').value = state.game.fen();
  afterPositionChange();
}

// The seed of the engine's random choices at a limited strength, when it
// offers one: sent before each new game (0, the engine's default, seeds
// from the clock).
function applySeed() {
  if (!state.options.has('UCI_Seed')) return;
  const seed = String(Math.max(0, Math.floor(Number($('seed').value) || 0)));
  if (!optionsSent.has('UCI_Seed') && seed === '0') return;
  setOnce('UCI_Seed', seed).catch(() => {});
}

function takeBack() {
  const game = state.game;
  if (game.plies === 0) return;
  engine.stop();
  if (state.mode === 'play' && !state.thinking && turnLetter(game.pos) === state.human && game.plies >= 2) game.undo();
  game.undo();
  changed();
  afterPositionChange();
}

// ---------------------------------------------------------------- analysis

// Each analysis has a number: lines of one that was stopped, arriving
// before its "bestmove", are dropped.
let analysisNumber = 0;

function onAnalysisInfo(fen) {
  const number = ++analysisNumber;
  return (line) => {
    if (number !== analysisNumber) return;
    const fields = parseInfoFields(line);
    if (fields && (Number.isFinite(fields.nps) || Number.isFinite(fields.hashfull))) {
      state.stats = { ...state.stats, ...fields };
      drawLines();
    }
    const info = parseInfo(line);
    if (!info || info.multipv < 1 || info.multipv > 3) return;
    state.lines[info.multipv - 1] = info;
    state.linesFen = fen;
    record.push({ type: 'info', depth: info.depth, multipv: info.multipv, t: performance.now() });
    drawLines();
  };
}

async function analyse() {
  if (!engine.alive || (state.review && state.review.running)) return;
  state.analysing = true;
  const generation = state.generation;
  const fen = state.game.fen();
  const info = onAnalysisInfo(fen);
  state.lines = [];
  state.stats = null;
  drawLines();
  drawAll();
  $('analysis-status').textContent = 'Analysing…';
  try {
    await prepare(state.game, $('multipv').value, false);
    const answer = await engine.search(state.game.positionCommand(), 'infinite', info);
    record.push({ type: 'bestmove', uci: answer.best, t: performance.now() });
    if (generation === state.generation && !state.analysing) {
      $('analysis-status').textContent = `Stopped. Best move: ${moveSan(fen, answer.best)}`;
    }
  } catch (error) {
    log(String(error.message || error), 'error');
    state.analysing = false;
  }
  drawAll();
}

function stopAnalysis() {
  if (!state.analysing) return;
  state.analysing = false;
  record.push({ type: 'stop', t: performance.now() });
  engine.stop();
  drawAll();
}

function restartAnalysis() {
  engine.stop();
  analyse();
}

function refuseFen(text, reason) {
  const error = $('fen-error');
  error.textContent = `This FEN cannot be loaded: ${reason}`;
  error.hidden = false;
  record.push({ type: 'fen-refused', fen: text, reason });
}

async function loadFen() {
  const text = $('fen-input').value.trim().replace(/\s+/g, ' ');
  const chess960 = $('chess960').checked;
  let game;
  try {
    game = new Game(text, chess960);
  } catch (e) {
    refuseFen(text, e.message);
    return;
  }
  // The engine has rules of its own for the positions it accepts (no more
  // material than promotions can give, among others): it is asked, and
  // the position is taken only if it reads the same board and side.
  const wasAnalysing = state.analysing;
  if (wasAnalysing) engine.stop();
  let printed;
  try {
    await setOnce('UCI_Chess960', chess960 ? 'true' : 'false');
    printed = await engine.printedFen(game.positionCommand());
  } catch (e) {
    refuseFen(text, String(e.message || e));
    return;
  }
  const fields = (fen) => fen.split(' ').slice(0, 2).join(' ');
  if (fields(printed) !== fields(game.startFen)) {
    refuseFen(text, 'the engine refuses this position');
    if (wasAnalysing) restartAnalysis();
    return;
  }
  $('fen-error').hidden = true;
  state.game = game;
  changed();
  state.lines = [];
  state.stats = null;
  drawEval(null);
  drawWdl(null);
  afterPositionChange();
}

// ---------------------------------------------------------------- review

function reviewError(text) {
  const error = $('review-error');
  error.textContent = text;
  error.hidden = !text;
  if (text) record.push({ type: 'review-refused', reason: text });
}

// Reads the PGN, then has the engine search every position of the game
// for the budget chosen, drawing the graph and marks as they come.
async function startReview() {
  if (!engine.alive || (state.review && state.review.running)) return;
  const parsed = gameFromPgn($('review-pgn').value);
  if (parsed instanceof Error) {
    reviewError(`This PGN cannot be reviewed: ${parsed.message}.`);
    return;
  }
  reviewError('');
  stopAnalysis();
  const { game, headers } = parsed;
  const review = { game, headers, evals: [], judged: [], ply: 0, running: true, stopped: false };
  state.review = review;
  const budget = Number($('review-time').value);
  const total = game.plies + 1;
  const started = performance.now();
  record.push({ type: 'review-start', plies: game.plies, budget, t: started });
  drawReview();
  drawAll();
  try {
    for (let i = 0; i < total && !review.stopped; ++i) {
      const pos = game.positions[i];
      let e = finalEval(pos);
      if (!e) {
        // A game played meanwhile may have set options of its own.
        await prepare(game, 1, false);
        let last = null;
        const answer = await engine.search(game.positionCommand(i), `movetime ${budget}`, (line) => {
          const info = parseInfo(line);
          if (info && info.multipv === 1) last = info;
        });
        if (review.stopped && !last) break;
        const score = last ? whiteScore(last.score, turnLetter(pos)) : { cp: 0 };
        e = searchedEval(score, answer.best, last ? last.depth : 0);
      }
      review.evals[i] = e;
      review.judged = judgeGame(game, review.evals);
      drawReviewSoon(i + 1, total);
    }
  } catch (error) {
    log(String(error.message || error), 'error');
  }
  review.running = false;
  const seconds = (performance.now() - started) / 1000;
  const done = review.evals.length;
  $('review-status').textContent = review.stopped
    ? `Stopped after ${done} of ${total} positions (${seconds.toFixed(1)} s).`
    : `Reviewed ${total} positions in ${seconds.toFixed(1)} s.`;
  record.push({ type: review.stopped ? 'review-stopped' : 'review-done', positions: done, seconds, t: performance.now() });
  drawReview();
  drawAll();
}

function stopReview() {
  if (!state.review || !state.review.running) return;
  state.review.stopped = true;
  record.push({ type: 'review-stop', t: performance.now() });
  engine.stop();
  drawAll();
}

let reviewScheduled = false;
function drawReviewSoon(done, total) {
  $('review-progress').max = total;
  $('review-progress').value = done;
  $('review-status').textContent = `Position ${done} of ${total}…`;
  if (reviewScheduled) return;
  reviewScheduled = true;
  requestAnimationFrame(() => {
    reviewScheduled = false;
    drawReview();
  });
}

const SVG = 'http://www.w3.org/2000/svg';
function svgElement(name, attributes) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

// The graph's coordinates (its viewBox) and the margin around its points.
const GRAPH = { width: 600, height: 120, pad: 4 };

// The evaluation graph: White's win chance over the plies, a point for
// each evaluated position (a click goes there), marked moves coloured.
function drawGraph(review) {
  const svg = $('review-graph');
  svg.replaceChildren();
  const { width, height, pad } = GRAPH;
  const plies = Math.max(1, review.game.plies);
  const x = (i) => pad + (i / plies) * (width - 2 * pad);
  const y = (white) => pad + (1 - white / 100) * (height - 2 * pad);
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  svg.append(svgElement('rect', { x: 0, y: 0, width, height, class: 'graph-back' }));
  svg.append(svgElement('line', { x1: 0, y1: height / 2, x2: width, y2: height / 2, class: 'graph-mid' }));
  const points = review.evals.map((e, i) => `${x(i).toFixed(1)},${y(e.white).toFixed(1)}`);
  if (points.length > 0) {
    const area = `0,${height} ${points.join(' ')} ${x(review.evals.length - 1).toFixed(1)},${height}`;
    svg.append(svgElement('polygon', { points: area, class: 'graph-area' }));
    svg.append(svgElement('polyline', { points: points.join(' '), class: 'graph-line' }));
  }
  if (review.evals[review.ply]) {
    svg.append(svgElement('line', { x1: x(review.ply), y1: 0, x2: x(review.ply), y2: height, class: 'graph-cursor' }));
  }
  const radius = plies > 200 ? 1.5 : 3;
  review.evals.forEach((e, i) => {
    const judgement = i > 0 ? review.judged[i - 1] : null;
    const mark = judgement && judgement.mark ? ` ${judgement.mark.name}` : '';
    const point = svgElement('circle', { cx: x(i), cy: y(e.white), r: mark ? radius + 1.5 : radius, class: `point${mark}` });
    point.dataset.ply = String(i);
    const title = svgElement('title', {});
    title.textContent = `ply ${i}: ${'mate' in e.score && e.score.mate === 0 ? (e.white > 50 ? '1-0' : '0-1') : formatScore(e.score)}`;
    point.append(title);
    svg.append(point);
  });
}

function drawReview() {
  const review = state.review;
  if (!review) return;
  drawGraph(review);
  moveListInto($('review-moves'), review.game, review.judged, review.ply);
  const counts = THRESHOLDS.map((t) => [t, review.judged.filter((j) => j && j.mark === t).length]);
  const plural = (name, n) => (n === 1 ? name : name.replace(/y$/, 'ie') + 's');
  $('review-summary').textContent = counts.map(([t, n]) => `${n} ${plural(t.name, n)}`).join(', ');
  const e = review.evals[review.ply];
  const judgement = review.ply > 0 ? review.judged[review.ply - 1] : null;
  let text = '';
  if (e) text = `Ply ${review.ply}: ${'mate' in e.score && e.score.mate === 0 ? (e.white > 50 ? '1-0' : '0-1') : formatScore(e.score)}`;
  if (judgement && judgement.mark) {
    const article = /^[aeiou]/.test(judgement.mark.name) ? 'an' : 'a';
    text += `, ${review.game.sans[review.ply - 1]} is ${article} ${judgement.mark.name} (${judgement.loss.toFixed(0)}% win chance lost)`;
    if (judgement.better) text += `; ${judgement.better} was best`;
  } else if (judgement) {
    text += `, ${review.game.sans[review.ply - 1]} lost ${judgement.loss.toFixed(1)}% win chance`;
  }
  $('review-position').textContent = text;
  $('review-annotated').value = review.running ? '' : annotatedPgn(review.game, review.headers, review.evals, review.judged);
  if (state.mode === 'review') {
    drawBoard();
    if (e) drawEval(e.score.mate === 0 ? { mate: e.white > 50 ? 1 : -1 } : e.score);
  }
}

function showReviewPly(ply) {
  const review = state.review;
  if (!review || ply < 0 || ply > review.game.plies) return;
  review.ply = ply;
  record.push({ type: 'review-ply', ply, t: performance.now() });
  drawReview();
}

// ---------------------------------------------------------------- modes

function setMode(mode) {
  if (state.mode === mode) return;
  if (mode !== 'analyse') stopAnalysis();
  state.mode = mode;
  changed();
  for (const name of ['play', 'analyse', 'review']) {
    $(`tab-${name}`).setAttribute('aria-selected', String(mode === name));
    $(`${name}-panel`).hidden = mode !== name;
  }
  $('game-moves').hidden = mode === 'review';
  if (mode === 'analyse') {
    engine.stop();
    $('fen-input').value = state.game.fen();
  }
  if (mode === 'review' && !$('review-pgn').value.trim() && state.game.plies > 0) takeGameForReview();
  drawEval(null);
  drawWdl(null);
  afterPositionChange();
  if (mode === 'review') drawReview();
}

function takeGameForReview() {
  $('review-pgn').value = $('pgn').value;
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
}

// The threads setting: 1 to the browser's cores, by default one fewer than
// the cores and at most 4. A note says when the engine offers fewer.
function offerThreads(options) {
  const cores = Math.max(1, navigator.hardwareConcurrency || 1);
  const select = $('threads');
  select.replaceChildren();
  for (let n = 1; n <= cores; ++n) select.append(new Option(String(n), String(n)));
  select.value = String(Math.max(1, Math.min(4, cores - 1)));
  const option = options.get('Threads');
  const max = option && Number.isFinite(option.max) ? option.max : 1;
  const note = $('threads-note');
  note.textContent = max < cores ? `(this engine searches on at most ${max})` : '';
}

// ---------------------------------------------------------------- start

function wire() {
  $('new-game').addEventListener('click', () => newGame());
  $('take-back').addEventListener('click', takeBack);
  $('flip').addEventListener('click', () => ground.toggleOrientation());
  for (const name of ['play', 'analyse', 'review']) $(`tab-${name}`).addEventListener('click', () => setMode(name));
  $('side').addEventListener('change', () => {
    state.human = $('side').value;
    ground.set({ orientation: state.human === 'w' ? 'white' : 'black' });
    drawAll();
    maybeEngineMove();
  });
  $('chess960').addEventListener('change', () => newGame());
  $('threads').addEventListener('change', () => {
    record.push({ type: 'threads', value: Number($('threads').value), t: performance.now() });
    applyThreads(state.mode === 'play');
    if (state.analysing) restartAnalysis();
  });
  $('analyse').addEventListener('click', analyse);
  $('stop').addEventListener('click', stopAnalysis);
  $('multipv').addEventListener('change', () => state.analysing && restartAnalysis());
  $('load-fen').addEventListener('click', loadFen);
  $('fen-input').addEventListener('keydown', (event) => event.key === 'Enter' && loadFen());
  $('review-take').addEventListener('click', takeGameForReview);
  $('review-start').addEventListener('click', startReview);
  $('review-stop').addEventListener('click', stopReview);
  // A point, or the ply nearest the click on a graph with many.
  $('review-graph').addEventListener('click', (event) => {
    const point = event.target.closest('circle.point');
    if (point) {
      showReviewPly(Number(point.dataset.ply));
      return;
    }
    const review = state.review;
    if (!review || review.evals.length === 0) return;
    const box = $('review-graph').getBoundingClientRect();
    const share = (event.clientX - box.left) / box.width;
    const ply = Math.round(((share * GRAPH.width - GRAPH.pad) / (GRAPH.width - 2 * GRAPH.pad)) * Math.max(1, review.game.plies));
    showReviewPly(Math.max(0, Math.min(ply, review.evals.length - 1)));
  });
  $('review-moves').addEventListener('click', (event) => {
    const move = event.target.closest('.san');
    if (move) showReviewPly(Number(move.dataset.ply));
  });
  document.addEventListener('keydown', (event) => {
    if (state.mode !== 'review' || !state.review || event.target.closest('textarea, input, select')) return;
    if (event.key === 'ArrowLeft') showReviewPly(state.review.ply - 1);
    if (event.key === 'ArrowRight') showReviewPly(state.review.ply + 1);
  });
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
  $('thresholds').textContent = THRESHOLDS.slice().reverse()
    .map((t) => `${t.name} (${t.nag}) ${t.loss}`).join(', ');
}

async function start() {
  wire();
  drawAll();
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
    $('analyse').disabled = true;
    $('review-start').disabled = true;
    return;
  }
  try {
    await engine.start();
    state.options = engine.options;
    offerStrength(engine.options);
    offerThreads(engine.options);
    await setOnce('Hash', HASH_MB);
    if (engine.options.has('UCI_ShowWDL')) await setOnce('UCI_ShowWDL', 'true');
    await applyThreads();
    await engine.isReady();
    setStatus('Engine ready');
  } catch (error) {
    setStatus(String(error.message || error), true);
    return;
  }
  drawAll();
  maybeEngineMove();
}

// For debugging and for the browser test: the page's own view of the game.
window.zentrikPage = {
  record,
  fen: () => state.game.fen(),
  shownFen: () => shown().game.fen(shown().ply),
  options: () => [...state.options.keys()],
  history: () => state.game.sans.slice(),
  uciMoves: () => state.game.uciMoves(),
  legalUci: () => legalUci(),
  turn: () => turnLetter(state.game.pos),
  chess960: () => state.game.chess960,
  thinking: () => state.thinking,
  analysing: () => state.analysing,
  newGame: (number) => newGame(number),
  threads: () => threadCount(),
  review: () => state.review && {
    running: state.review.running, plies: state.review.game.plies, evaluated: state.review.evals.length,
    ply: state.review.ply, marks: state.review.judged.map((j) => (j && j.mark ? j.mark.nag : '')),
  },
  ready: () => engine.alive && $('engine-status').textContent === 'Engine ready',
};

start();
