// A game as a tree of variations: the start position at the root, each
// node a move with the position after it, its first child the main
// continuation and the others side lines. Written to PGN and read from it
// with the side lines, comments and NAGs.
import { makeFen } from 'chessops/fen';
import { emptyHeaders, parsePgn, startingPosition } from 'chessops/pgn';
import { makeSanAndPlay, parseSan } from 'chessops/san';

import { Game, INITIAL_FEN, fenErrorText, gameStart, moveNumber, needsChess960, uciOf } from './rules.js';

// The suffixes PGN writes for the first six NAGs.
const GLYPHS = ['', '!', '?', '!!', '??', '!?', '?!'];

// Node ids are unique across every tree of the page, so that an id names
// one position of one game.
let nextId = 1;

export class Tree {
  // Throws an Error (its message for the page) for a FEN that is refused.
  constructor(fen = INITIAL_FEN, chess960 = false) {
    const { pos, startFen } = gameStart(fen, chess960);
    this.chess960 = chess960;
    this.startFen = startFen;
    this.root = { id: nextId++, parent: null, children: [], pos, move: null, san: '', ply: 0, comments: [], nags: [] };
    this.nodes = new Map([[this.root.id, this.root]]);
    // A linear Game of the rules for the line to a node (the moves' notation,
    // the game's end), kept for the last node asked.
    this.lineCache = null;
    // Counts the changes of the tree's shape, for the views.
    this.version = 0;
  }

  changed() {
    this.lineCache = null;
    this.version += 1;
  }

  node(id) {
    return this.nodes.get(id) || null;
  }

  get size() {
    return this.nodes.size - 1;
  }

  // The nodes from the first move to node.
  path(node) {
    const nodes = [];
    for (let n = node; n.parent; n = n.parent) nodes.push(n);
    return nodes.reverse();
  }

  // The child indexes from the root to node: how a node is stored.
  indexes(node) {
    return this.path(node).map((n) => n.parent.children.indexOf(n));
  }

  // The node the indexes lead to, as far as they go.
  follow(indexes) {
    let node = this.root;
    for (const i of indexes) {
      if (!Number.isInteger(i) || !node.children[i]) break;
      node = node.children[i];
    }
    return node;
  }

  // The last node of the main continuation from node.
  end(node = this.root) {
    let n = node;
    while (n.children.length) n = n.children[0];
    return n;
  }

  isMainline(node) {
    for (let n = node; n.parent; n = n.parent) if (n.parent.children[0] !== n) return false;
    return true;
  }

  // The child of node that a legal chessops move makes: the one there is
  // already, or a new one (the main line when it is the first, else a side
  // line).
  play(node, move) {
    const uci = uciOf(move, node.pos, this.chess960);
    const known = node.children.find((c) => c.uci === uci);
    if (known) return known;
    const pos = node.pos.clone();
    const san = makeSanAndPlay(pos, move);
    const child = { id: nextId++, parent: node, children: [], pos, move, uci, san, ply: node.ply + 1, comments: [], nags: [] };
    node.children.push(child);
    this.nodes.set(child.id, child);
    this.changed();
    return child;
  }

  // Makes the line through node the main line all the way from the start.
  promote(node) {
    for (let n = node; n.parent; n = n.parent) {
      const siblings = n.parent.children;
      const at = siblings.indexOf(n);
      if (at > 0) {
        siblings.splice(at, 1);
        siblings.unshift(n);
      }
    }
    this.changed();
  }

  // Deletes node and everything after it; returns its parent.
  remove(node) {
    if (!node.parent) return node;
    const siblings = node.parent.children;
    siblings.splice(siblings.indexOf(node), 1);
    const drop = (n) => {
      this.nodes.delete(n.id);
      n.children.forEach(drop);
    };
    drop(node);
    this.changed();
    return node.parent;
  }

  // The line from the start to node as a linear Game of the rules.
  line(node) {
    if (this.lineCache && this.lineCache.node === node) return this.lineCache.game;
    const game = new Game(this.startFen, this.chess960);
    for (const n of this.path(node)) {
      game.moves.push(n.move);
      game.sans.push(n.san);
      game.positions.push(n.pos);
    }
    this.lineCache = { node, game };
    return game;
  }

  fen(node) {
    return makeFen(node.pos.toSetup());
  }
}

// The mark of a node's NAGs as the page writes them after the move: "??",
// "!?" or "$n".
export function nagText(nags) {
  return nags.map((n, i) => (i === 0 && n > 0 && n < GLYPHS.length ? GLYPHS[n] : ` $${n}`)).join('');
}

const escapeComment = (text) => text.replace(/\}/g, ')');

// The tree as PGN: the headers, then the moves with their NAGs, comments
// and side lines in brackets, in lines of at most 80 characters.
// annotate(node) may give a node's NAGs and a comment of its own instead
// ({ nags, comment }, the review's), or null.
export function treePgn(tree, headers, annotate = () => null) {
  const lines = [];
  for (const [key, value] of headers) lines.push(`[${key} "${String(value).replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"]`);
  const start = tree.root.pos;
  const tokens = [];
  const emit = (node, force) => {
    const { number, white } = moveNumber(start, node.ply - 1);
    if (white) tokens.push(`${number}.`);
    else if (force) tokens.push(`${number}...`);
    const own = annotate(node) || {};
    const nags = own.nags || node.nags;
    tokens.push(node.san + nagText(nags));
    const comments = [...node.comments, own.comment].filter(Boolean);
    for (const c of comments) tokens.push(`{ ${escapeComment(c)} }`);
    return comments.length > 0 || nags.length > 1 || nags.some((n) => n >= GLYPHS.length);
  };
  const continuation = (from, forceFirst) => {
    let force = forceFirst;
    for (let node = from; node.children.length; ) {
      const [main, ...sides] = node.children;
      force = emit(main, force);
      for (const side of sides) {
        tokens.push('(');
        continuation({ children: [side] }, true);
        tokens.push(')');
        force = true;
      }
      node = main;
    }
  };
  continuation(tree.root, true);
  tokens.push(headers.get('Result') || '*');
  let line = '';
  const moves = [];
  for (const token of tokens) {
    const glue = token === ')' || line.endsWith('(');
    if (line && !glue && line.length + 1 + token.length > 80) {
      moves.push(line);
      line = token;
    } else {
      line = line ? `${line}${glue ? '' : ' '}${token}` : token;
    }
  }
  if (line) moves.push(line);
  return `${lines.join('\n')}${lines.length ? '\n\n' : ''}${moves.join('\n')}\n`;
}

const RESULTS = new Set(['*', '1-0', '0-1', '1/2-1/2']);
const READABLE = /^([NBRQK]?[a-h]?[1-8]?[-x]?[a-h][1-8](=?[NBRQnbrq])?|O-O(-O)?)[+#]?$/;

// The first token of the movetext that is no move, named with its move
// number ("move 2... Qxz9"), or null. Variations count from the move they
// replace.
function unreadableToken(text, start) {
  const body = text.replace(/^\s*\[[^\]\n]*\]\s*$/gm, ' ').replace(/\{[^}]*\}/g, ' ').replace(/;[^\n]*/g, ' ');
  const tokens = body.replace(/([()])/g, ' $1 ').split(/\s+/).filter(Boolean);
  let ply = 0;
  const stack = [];
  for (let token of tokens) {
    if (token === '(') {
      stack.push(ply);
      ply = Math.max(0, ply - 1);
      continue;
    }
    if (token === ')') {
      ply = stack.length ? stack.pop() : ply;
      continue;
    }
    token = token.replace(/^\d+\.(\.\.)?/, '');
    if (!token || RESULTS.has(token) || /^\$\d+$/.test(token)) continue;
    const san = token.replace(/[!?]+$/, '').replace(/^0-0(-0)?/, (c) => c.replace(/0/g, 'O'));
    if (!READABLE.test(san) && san !== '--') {
      const { number, white } = moveNumber(start, ply);
      return `move ${number}${white ? '.' : '...'} ${san} cannot be read`;
    }
    ply += 1;
  }
  return null;
}

// A PGN's first game as { tree, headers }, or an Error naming the move that
// cannot be read or played ("move 12. Nxe5 is not legal in that
// position"). A FEN header is read; Chess960 when the Variant says so or
// the castling needs it. Side lines, comments and NAGs are kept.
export function treeFromPgn(text) {
  const games = parsePgn(text, emptyHeaders);
  if (games.length === 0) return new Error('no game in this PGN');
  const parsed = games[0];
  const headers = parsed.headers;
  const variant = (headers.get('Variant') || '').toLowerCase();
  let chess960 = /960|fischer/.test(variant);
  const start = startingPosition(headers);
  if (start.isErr) return new Error(`its start position cannot be read (${fenErrorText(start.error)})`);
  if (!chess960 && needsChess960(start.value)) chess960 = true;
  let tree;
  try {
    tree = new Tree(headers.get('FEN') || INITIAL_FEN, chess960);
  } catch (error) {
    return new Error(`its FEN is refused: ${error.message}`);
  }
  const unreadable = unreadableToken(text, tree.root.pos);
  if (unreadable) return new Error(unreadable);
  if (parsed.moves.children.length === 0) return new Error('no moves in this PGN');
  // Depth first, with the line's Game kept along the way.
  const stack = [[parsed.moves, tree.root]];
  while (stack.length) {
    const [source, node] = stack.pop();
    for (const child of source.children) {
      const { number, white } = moveNumber(tree.root.pos, node.ply);
      const san = child.data.san;
      const move = san === '--' ? undefined : parseSan(node.pos, san);
      if (!move) return new Error(`move ${number}${white ? '.' : '...'} ${san} is not legal in that position`);
      const made = tree.play(node, move);
      made.comments = (child.data.comments || []).map((c) => c.trim()).filter(Boolean);
      made.nags = child.data.nags || [];
      stack.push([child, made]);
    }
    // The children are taken in order, so the main line stays first.
  }
  return { tree, headers };
}

// A PGN's main line as { game (a linear Game), headers, tree }, or the
// Error of treeFromPgn.
export function gameFromPgn(text) {
  const read = treeFromPgn(text);
  if (read instanceof Error) return read;
  return { ...read, game: read.tree.line(read.tree.end()) };
}
