// The page: a board to play against Zentrik or to analyse on. The board and
// its move input are chessground's, move legality, SAN and PGN chess.js's;
// the engine runs in a Web Worker (engine.js).
import '@lichess-org/chessground/assets/chessground.base.css';
import '@lichess-org/chessground/assets/chessground.brown.css';
import '@lichess-org/chessground/assets/chessground.cburnett.css';
import './style.css';

import { Chessground } from '@lichess-org/chessground';
import { Chess, validateFen } from 'chess.js';

import { Engine, missingFeatures } from './engine.js';
import { formatScore, parseInfo, uciToMove, variationSan, whiteScore, whiteShare } from './uci_info.js';

// A table size that suits a browser tab.
const HASH_MB = 32;
const START_FEN = new Chess().fen();

const $ = (id) => document.getElementById(id);

const state = {
  mode: 'play',
  chess: new Chess(),
  human: 'w',
  // Bumped by every change of the game that is not the engine's reply: a
  // reply computed for an older game is dropped.
  generation: 0,
  thinking: false,
  analysing: false,
  lines: [],
  linesFen: null,
  options: new Map(),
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
  fen: START_FEN,
  orientation: 'white',
  movable: { free: false, showDests: true, events: { after: onBoardMove } },
  premovable: { enabled: false },
  draggable: { enabled: true },
  animation: { duration: 150 },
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

function uci(move) {
  return move.from + move.to + (move.promotion || '');
}

function legalUci(chess = state.chess) {
  return chess.moves({ verbose: true }).map(uci);
}

function startFen() {
  const history = state.chess.history({ verbose: true });
  return history.length > 0 ? history[0].before : state.chess.fen();
}

function positionCommand() {
  const moves = state.chess.history({ verbose: true }).map(uci);
  const start = startFen();
  const base = start === START_FEN ? 'position startpos' : `position fen ${start}`;
  return moves.length > 0 ? `${base} moves ${moves.join(' ')}` : base;
}

function changed() {
  state.generation += 1;
}

function gameOverText(chess) {
  if (chess.isCheckmate()) return `Checkmate: ${chess.turn() === 'w' ? 'Black' : 'White'} wins`;
  if (chess.isStalemate()) return 'Draw by stalemate';
  if (chess.isInsufficientMaterial()) return 'Draw: insufficient material';
  if (chess.isThreefoldRepetition()) return 'Draw by threefold repetition';
  if (chess.isDrawByFiftyMoves()) return 'Draw by the fifty-move rule';
  return '';
}

function result(chess) {
  if (chess.isCheckmate()) return chess.turn() === 'w' ? '0-1' : '1-0';
  return chess.isGameOver() ? '1/2-1/2' : '*';
}

// ---------------------------------------------------------------- drawing

function dests() {
  const map = new Map();
  for (const move of state.chess.moves({ verbose: true })) {
    if (!map.has(move.from)) map.set(move.from, []);
    map.get(move.from).push(move.to);
  }
  return map;
}

function movableColor() {
  const chess = state.chess;
  if (chess.isGameOver()) return undefined;
  const turn = chess.turn() === 'w' ? 'white' : 'black';
  if (state.mode === 'analyse') return turn;
  if (state.thinking || chess.turn() !== state.human) return undefined;
  return turn;
}

function drawBoard() {
  const chess = state.chess;
  const history = chess.history({ verbose: true });
  const last = history[history.length - 1];
  const color = movableColor();
  ground.set({
    fen: chess.fen(),
    turnColor: chess.turn() === 'w' ? 'white' : 'black',
    lastMove: last ? [last.from, last.to] : undefined,
    check: chess.inCheck(),
    movable: { color, dests: color ? dests() : new Map() },
  });
}

function drawMoves() {
  const chess = state.chess;
  const list = $('moves');
  list.replaceChildren();
  const start = new Chess(startFen());
  let number = start.moveNumber();
  let white = start.turn() === 'w';
  for (const san of chess.history()) {
    if (white || list.childElementCount === 0) {
      const label = document.createElement('span');
      label.className = 'number';
      label.textContent = white ? `${number}.` : `${number}...`;
      list.append(label);
    }
    const move = document.createElement('span');
    move.className = 'san';
    move.textContent = san;
    list.append(move);
    if (!white) number += 1;
    white = !white;
  }
  chess.setHeader('Event', 'Zentrik in the browser');
  chess.setHeader('Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.'));
  chess.setHeader('White', state.human === 'w' ? 'You' : 'Zentrik');
  chess.setHeader('Black', state.human === 'b' ? 'You' : 'Zentrik');
  chess.setHeader('Result', result(chess));
  $('pgn').value = chess.pgn();
}

function drawStatus() {
  const over = gameOverText(state.chess);
  let text = over;
  if (!over && state.mode === 'play') {
    if (state.thinking) text = 'Zentrik is thinking…';
    else if (state.chess.turn() === state.human) text = 'Your move';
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
    const best = state.lines[0];
    if (best) drawEval(whiteScore(best.score, turn));
  });
}

function drawEval(score) {
  const share = score ? whiteShare(score) : 50;
  $('eval-white').style.height = `${share}%`;
  $('eval-text').textContent = score ? formatScore(score) : '';
}

function drawAll() {
  drawBoard();
  drawMoves();
  drawStatus();
  $('analyse').disabled = !engine.alive || state.analysing;
  $('stop').disabled = !state.analysing;
}

// ---------------------------------------------------------------- playing

function onBoardMove(orig, dest) {
  let move;
  try {
    move = state.chess.move({ from: orig, to: dest, promotion: $('promotion').value });
  } catch {
    drawBoard();
    return;
  }
  record.push({ type: 'user-move', uci: uci(move), t: performance.now() });
  changed();
  afterPositionChange();
}

// What follows any change of the position: redraw, then the engine's reply
// (playing) or a fresh analysis (analysing).
function afterPositionChange() {
  drawAll();
  if (state.mode === 'play') maybeEngineMove();
  else if (state.analysing) restartAnalysis();
}

async function applyStrength() {
  const elo = state.options.get('UCI_Elo');
  if (!elo) return;
  const value = state.mode === 'play' ? $('strength').value : 'full';
  const limit = state.options.has('UCI_LimitStrength');
  if (value === 'full') {
    if (limit) await engine.setOption('UCI_LimitStrength', 'false');
    else await engine.setOption('UCI_Elo', elo.max);
  } else {
    if (limit) await engine.setOption('UCI_LimitStrength', 'true');
    await engine.setOption('UCI_Elo', value);
  }
}

async function maybeEngineMove() {
  const chess = state.chess;
  if (state.mode !== 'play' || state.thinking || !engine.alive) return;
  if (chess.isGameOver() || chess.turn() === state.human) return;
  const generation = state.generation;
  const thinkMs = Number($('think-time').value);
  const legal = legalUci();
  state.thinking = true;
  drawAll();
  const started = performance.now();
  let answer;
  try {
    await engine.setOption('MultiPV', 1);
    await applyStrength();
    answer = await engine.search(positionCommand(), `movetime ${thinkMs}`);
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
  let move = null;
  if (legal.includes(answer.best)) move = chess.move(uciToMove(answer.best));
  record.push({ type: 'reply', uci: answer.best, legal: move !== null, ms, thinkMs, t: performance.now() });
  if (!move) log(`The engine answered ${answer.best}, not a legal move here`, 'error');
  drawAll();
}

function newGame() {
  engine.stop();
  state.chess = new Chess();
  changed();
  state.lines = [];
  drawEval(null);
  engine.newGame().catch(() => {});
  afterPositionChange();
}

function takeBack() {
  const chess = state.chess;
  if (chess.history().length === 0) return;
  engine.stop();
  if (state.mode === 'play' && !state.thinking && chess.turn() === state.human && chess.history().length >= 2) {
    chess.undo();
  }
  chess.undo();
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
    const info = parseInfo(line);
    if (number !== analysisNumber || !info || info.multipv < 1 || info.multipv > 3) return;
    state.lines[info.multipv - 1] = info;
    state.linesFen = fen;
    record.push({ type: 'info', depth: info.depth, multipv: info.multipv, t: performance.now() });
    drawLines();
  };
}

async function analyse() {
  if (!engine.alive) return;
  state.analysing = true;
  const generation = state.generation;
  const fen = state.chess.fen();
  const info = onAnalysisInfo(fen);
  state.lines = [];
  drawLines();
  drawAll();
  $('analysis-status').textContent = 'Analysing…';
  try {
    await engine.setOption('MultiPV', $('multipv').value);
    await applyStrength();
    const answer = await engine.search(positionCommand(), 'infinite', info);
    record.push({ type: 'bestmove', uci: answer.best, t: performance.now() });
    if (generation === state.generation && !state.analysing) {
      let san = answer.best;
      try {
        san = new Chess(fen).move(uciToMove(answer.best)).san;
      } catch {
        // "0000" or a move chess.js does not know: shown as it came.
      }
      $('analysis-status').textContent = `Stopped. Best move: ${san}`;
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

async function loadFen() {
  const error = $('fen-error');
  const text = $('fen-input').value.trim().replace(/\s+/g, ' ');
  const check = validateFen(text);
  const refuse = (reason) => {
    error.textContent = `This FEN cannot be loaded: ${reason}`;
    error.hidden = false;
    record.push({ type: 'fen-refused', fen: text, reason });
  };
  if (!check.ok) {
    refuse(check.error || 'not a valid position');
    return;
  }
  // The engine has rules of its own for the positions it accepts (the
  // side not to move not in check, no more material than promotions can
  // give): it is asked, and its own reading of the FEN is kept.
  const wasAnalysing = state.analysing;
  if (wasAnalysing) engine.stop();
  let printed;
  try {
    printed = await engine.printedFen(`position fen ${text}`);
  } catch (e) {
    refuse(String(e.message || e));
    return;
  }
  const fields = (fen) => fen.split(' ').slice(0, 2).join(' ');
  if (fields(printed) !== fields(text)) {
    refuse('the engine refuses this position (is the side not to move in check?)');
    if (wasAnalysing) restartAnalysis();
    return;
  }
  error.hidden = true;
  try {
    state.chess = new Chess(printed);
  } catch {
    state.chess = new Chess(text);
  }
  changed();
  state.lines = [];
  drawEval(null);
  afterPositionChange();
}

// ---------------------------------------------------------------- modes

function setMode(mode) {
  if (state.mode === mode) return;
  if (mode === 'play') stopAnalysis();
  state.mode = mode;
  changed();
  $('tab-play').setAttribute('aria-selected', String(mode === 'play'));
  $('tab-analyse').setAttribute('aria-selected', String(mode === 'analyse'));
  $('play-panel').hidden = mode !== 'play';
  $('analyse-panel').hidden = mode !== 'analyse';
  if (mode === 'analyse') {
    engine.stop();
    $('fen-input').value = state.chess.fen();
  }
  afterPositionChange();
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
}

// ---------------------------------------------------------------- start

function wire() {
  $('new-game').addEventListener('click', newGame);
  $('take-back').addEventListener('click', takeBack);
  $('flip').addEventListener('click', () => ground.toggleOrientation());
  $('tab-play').addEventListener('click', () => setMode('play'));
  $('tab-analyse').addEventListener('click', () => setMode('analyse'));
  $('side').addEventListener('change', () => {
    state.human = $('side').value;
    ground.set({ orientation: state.human === 'w' ? 'white' : 'black' });
    drawAll();
    maybeEngineMove();
  });
  $('analyse').addEventListener('click', analyse);
  $('stop').addEventListener('click', stopAnalysis);
  $('multipv').addEventListener('change', () => state.analysing && restartAnalysis());
  $('load-fen').addEventListener('click', loadFen);
  $('fen-input').addEventListener('keydown', (event) => event.key === 'Enter' && loadFen());
  $('copy-pgn').addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText($('pgn').value);
      $('copy-status').textContent = 'Copied';
    } catch {
      $('pgn').select();
      $('copy-status').textContent = 'Select and copy the text above';
    }
  });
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
    return;
  }
  try {
    await engine.start();
    state.options = engine.options;
    offerStrength(engine.options);
    await engine.setOption('Hash', HASH_MB);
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
  fen: () => state.chess.fen(),
  history: () => state.chess.history(),
  legalUci: () => legalUci(),
  turn: () => state.chess.turn(),
  thinking: () => state.thinking,
  analysing: () => state.analysing,
  ready: () => engine.alive && $('engine-status').textContent === 'Engine ready',
};

start();
