// The page's one source of truth: the game tree and the cursor in it, the
// review, the clocks, the analysis lines, the settings and the tab. Views
// draw from it and controllers change it through update(); what changed is
// named ("tree", "lines", ...) so that a redraw touches only that. Kept in
// localStorage and in the URL, both read back with every value checked.
import { Tree, treeFromPgn, treePgn } from './tree.js';
import { TIME_CONTROLS } from './clock.js';

export const TABS = ['play', 'analyse', 'review'];

const oneOf = (...values) => (v) => values.includes(v);
const integer = (min, max) => (v) => Number.isInteger(v) && v >= min && v <= max;

// Every setting: its default and what a stored value must be.
export const SETTINGS = {
  side: { value: 'w', valid: oneOf('w', 'b') },
  timeControl: { value: 'fixed', valid: oneOf('fixed', ...TIME_CONTROLS) },
  thinkMs: { value: 1000, valid: oneOf(500, 1000, 2000, 5000, 10000) },
  strength: { value: 'full', valid: (v) => v === 'full' || /^\d{3,4}$/.test(v) },
  seed: { value: 0, valid: integer(0, 2147483647) },
  promotion: { value: 'q', valid: oneOf('q', 'r', 'b', 'n') },
  threads: { value: 0, valid: integer(0, 1024) }, // 0: the page's default for the machine
  multipv: { value: 2, valid: oneOf(1, 2, 3) },
  reviewMs: { value: 1000, valid: oneOf(100, 250, 500, 1000, 2000, 5000) },
  chess960: { value: false, valid: (v) => typeof v === 'boolean' },
  // The engine's evaluation: its network, or the hand-made one.
  evaluation: { value: 'network', valid: oneOf('network', 'design') },
  logAll: { value: false, valid: (v) => typeof v === 'boolean' },
};

export const defaultSettings = () => Object.fromEntries(Object.entries(SETTINGS).map(([k, s]) => [k, s.value]));

export function initialState() {
  const tree = new Tree();
  return {
    tab: 'play',
    settings: defaultSettings(),
    // The game of the Play and Analyse tabs: the line to `node` is the game
    // being played; side lines are made on the Analyse tab.
    tree,
    node: tree.root,
    startNumber: null,
    // Play: the clocks (null at a fixed time per move), the result when the
    // game ended on the board or by a flag, and the engine's failure.
    clock: null,
    result: null,
    failure: null,
    // Analysis: on or off, the lines of the position analysed and the
    // search's figures.
    analysing: false,
    lines: [],
    linesFen: null,
    stats: null,
    analysisNote: '',
    // The review: { tree, node, headers, evals, judged, running, stopped, status } or null.
    review: null,
    reviewPgn: '',
    // The engine: ready, its options, the search it runs ({ kind, key }).
    engine: { ready: false, options: new Map(), search: null, error: '' },
    message: '',
  };
}

// A game started in the state: its tree, the cursor at its start, the
// clock (null at a fixed time per move), and nothing left of the game
// before (result, failure, analysis lines).
export function startGame(state, tree, { startNumber = null, clock = null } = {}) {
  state.tree = tree;
  state.node = tree.root;
  state.settings.chess960 = tree.chess960;
  state.startNumber = startNumber;
  state.clock = clock;
  state.result = null;
  state.failure = null;
  state.lines = [];
  state.stats = null;
  state.linesFen = null;
}

export class Store {
  constructor(state = initialState()) {
    this.state = state;
    this.listeners = [];
  }

  // fn(state) changes the state; parts name what changed.
  update(fn, ...parts) {
    if (fn) fn(this.state);
    for (const listener of this.listeners) listener(this.state, new Set(parts));
  }

  subscribe(listener) {
    this.listeners.push(listener);
  }
}

// ---------------------------------------------------------------- keeping

export const STORAGE_KEY = 'zentrik-page';
// Anything longer is refused rather than read (a link or a stored value).
export const MAX_TEXT = 200000;

// What survives a reload: the tab, the settings, the game (as PGN with its
// side lines, and the cursor as child indexes) and the review's PGN.
export function savedState(state) {
  const tree = state.tree;
  const headers = new Map();
  if (tree.chess960) headers.set('Variant', 'Chess960');
  if (tree.chess960 || tree.startFen !== new Tree().startFen) headers.set('FEN', tree.startFen);
  return {
    version: 1,
    tab: state.tab,
    settings: state.settings,
    game: { pgn: treePgn(tree, headers), path: tree.indexes(state.node), startNumber: state.startNumber },
    reviewPgn: state.reviewPgn.length <= MAX_TEXT ? state.reviewPgn : '',
  };
}

// The settings of a stored object, each checked: a bad value is the
// default, and named.
function readSettings(stored, refused) {
  const settings = defaultSettings();
  if (stored === undefined) return settings;
  if (!stored || typeof stored !== 'object') {
    refused.push('settings');
    return settings;
  }
  for (const [key, spec] of Object.entries(SETTINGS)) {
    if (!(key in stored)) continue;
    if (spec.valid(stored[key])) settings[key] = stored[key];
    else refused.push(key);
  }
  return settings;
}

// A game as PGN (with side lines) into a tree, or an Error.
export function readGame(pgn) {
  if (typeof pgn !== 'string' || pgn.length > MAX_TEXT) return new Error('the game is not a PGN of a sensible size');
  if (!/\S/.test(pgn.replace(/^\s*\[[^\]\n]*\]\s*$/gm, '').replace(/[*]|1-0|0-1|1\/2-1\/2/g, ''))) {
    // A start position without moves.
    const fen = /\[FEN "([^"]*)"\]/.exec(pgn);
    const chess960 = /\[Variant "Chess960"\]/.test(pgn);
    try {
      return new Tree(fen ? fen[1] : undefined, chess960);
    } catch (error) {
      return error;
    }
  }
  const read = treeFromPgn(pgn);
  return read instanceof Error ? read : read.tree;
}

// The page's state from the stored text: { state, problems } where the
// problems name what was refused (and left at its default).
export function restoreState(text) {
  const state = initialState();
  const problems = [];
  if (text === null || text === undefined) return { state, problems };
  let stored;
  try {
    stored = typeof text === 'string' && text.length <= 4 * MAX_TEXT ? JSON.parse(text) : null;
  } catch {
    stored = null;
  }
  if (!stored || typeof stored !== 'object' || stored.version !== 1) {
    problems.push('the saved page');
    return { state, problems };
  }
  if (TABS.includes(stored.tab)) state.tab = stored.tab;
  else if (stored.tab !== undefined) problems.push('tab');
  state.settings = readSettings(stored.settings, problems);
  if (stored.game !== undefined) {
    const game = stored.game && readGame(stored.game.pgn);
    if (!game || game instanceof Error) {
      problems.push(`the game (${game ? game.message : 'missing'})`);
    } else {
      state.tree = game;
      state.node = game.follow(Array.isArray(stored.game.path) ? stored.game.path : []);
      state.settings.chess960 = game.chess960;
      if (integer(0, 959)(stored.game.startNumber)) state.startNumber = stored.game.startNumber;
    }
  }
  if (typeof stored.reviewPgn === 'string' && stored.reviewPgn.length <= MAX_TEXT) state.reviewPgn = stored.reviewPgn;
  return { state, problems };
}

// A link's part after "#": "fen=<FEN>" for a position, "pgn=<PGN>" for a
// game (its side lines too); "ply=<i.j.k>" the node shown.
export function linkHash(state) {
  const tree = state.tree;
  const params = new URLSearchParams();
  if (tree.size === 0) {
    if (tree.startFen === new Tree().startFen && !tree.chess960) return '';
    params.set('fen', tree.startFen);
    if (tree.chess960) params.set('variant', 'chess960');
  } else {
    params.set('pgn', savedState(state).game.pgn.replace(/\n+$/, ''));
    const path = tree.indexes(state.node);
    if (state.node !== tree.end()) params.set('at', path.join('.'));
  }
  return `#${params.toString()}`;
}

// The game of a link's hash: { tree, node } or an Error saying why it is
// refused; null when the link carries no game.
export function readLink(hash) {
  if (typeof hash !== 'string' || hash.length < 2) return null;
  if (hash.length > 2 * MAX_TEXT) return new Error('the link is too long');
  let params;
  try {
    params = new URLSearchParams(hash.slice(1));
  } catch {
    return new Error('the link cannot be read');
  }
  const chess960 = (params.get('variant') || '') === 'chess960';
  if (params.has('fen')) {
    try {
      const tree = new Tree(params.get('fen'), chess960);
      return { tree, node: tree.root };
    } catch (error) {
      return new Error(`its FEN is refused: ${error.message}`);
    }
  }
  if (params.has('pgn')) {
    const tree = readGame(params.get('pgn'));
    if (tree instanceof Error) return new Error(`its game is refused: ${tree.message}`);
    const at = (params.get('at') || '').split('.').filter(Boolean).map(Number);
    return { tree, node: at.length ? tree.follow(at) : tree.end() };
  }
  return null;
}
