// The page's chess rules, through chessops: a game as its start position and
// the moves played from it, in standard chess or Chess960; board moves and
// the engine's moves read into chessops moves; the 960 start positions; FEN
// reading with the page's own refusals (PGN is the move tree's, tree.js).
import { Chess, castlingSide, normalizeMove } from 'chessops/chess';
import { chessgroundDests } from 'chessops/compat';
import { INITIAL_FEN, makeFen, parseFen } from 'chessops/fen';
import { makeSanAndPlay, parseSan } from 'chessops/san';
import { kingCastlesTo, makeSquare, makeUci, parseSquare, parseUci } from 'chessops/util';

export { INITIAL_FEN };

const FILES = 'abcdefgh';

// The back rank of Chess960 start position number n (0..959), White's
// pieces from a to h, by the usual numbering: number 518 is the standard
// start.
export function chess960BackRank(n) {
  const rank = new Array(8).fill('');
  const free = () => rank.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
  rank[2 * (n % 4) + 1] = 'B';
  n = Math.floor(n / 4);
  rank[2 * (n % 4)] = 'B';
  n = Math.floor(n / 4);
  rank[free()[n % 6]] = 'Q';
  n = Math.floor(n / 6);
  const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][n];
  const forKnights = free();
  for (const k of knights) rank[forKnights[k]] = 'N';
  const [a, k, h] = free();
  rank[a] = 'R';
  rank[k] = 'K';
  rank[h] = 'R';
  return rank.join('');
}

export function chess960Fen(n) {
  const white = chess960BackRank(n);
  return `${white.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${white} w KQkq - 0 1`;
}

// True when the position's castling is not that of standard chess: a king
// off its e-file square, or a castling rook off its corner.
export function needsChess960(pos) {
  for (const color of ['white', 'black']) {
    const rooks = pos.castles.rook[color];
    if (rooks.a === undefined && rooks.h === undefined) continue;
    const home = color === 'white' ? 0 : 56;
    if (pos.board.kingOf(color) !== home + 4) return true;
    if (rooks.a !== undefined && rooks.a !== home) return true;
    if (rooks.h !== undefined && rooks.h !== home + 7) return true;
  }
  return false;
}

// A position from a FEN, or an Error whose message says why it is refused.
// Castling rights that no king and rook on their back rank can honour are
// refused rather than dropped; so is Chess960 castling in standard chess.
export function positionFromFen(text, chess960) {
  const parsed = parseFen(text.trim().replace(/\s+/g, ' '));
  if (parsed.isErr) return new Error(fenErrorText(parsed.error));
  const setup = parsed.value;
  const made = Chess.fromSetup(setup);
  if (made.isErr) return new Error(fenErrorText(made.error));
  const pos = made.value;
  const dropped = setup.castlingRights.diff(pos.castles.castlingRights);
  if (dropped.nonEmpty()) {
    const squares = [...dropped].map(makeSquare).join(', ');
    return new Error(`impossible castling rights: no king and rook can castle with the rook square ${squares}`);
  }
  if (!chess960 && needsChess960(pos)) {
    return new Error('its castling rights are Chess960 castling: turn on the Chess960 switch to load it');
  }
  return pos;
}

// The start of a game (a Game's, a tree's): { pos, startFen } from a FEN,
// or throws the Error of positionFromFen.
export function gameStart(fen, chess960) {
  const pos = positionFromFen(fen, chess960);
  if (pos instanceof Error) throw pos;
  return { pos, startFen: makeFen(pos.toSetup()) };
}

export class Game {
  // Throws an Error (its message for the page) for a FEN that is refused.
  constructor(fen = INITIAL_FEN, chess960 = false) {
    const { pos, startFen } = gameStart(fen, chess960);
    this.chess960 = chess960;
    this.startFen = startFen;
    this.positions = [pos];
    this.moves = [];
    this.sans = [];
  }

  get pos() {
    return this.positions[this.positions.length - 1];
  }

  get plies() {
    return this.moves.length;
  }

  fen(ply = this.plies) {
    return makeFen(this.positions[ply].toSetup());
  }

  // Plays a legal chessops move (castling as the king onto its rook).
  play(move) {
    const pos = this.pos.clone();
    this.sans.push(makeSanAndPlay(pos, move));
    this.moves.push(move);
    this.positions.push(pos);
  }

  undo() {
    if (this.moves.length === 0) return;
    this.moves.pop();
    this.sans.pop();
    this.positions.pop();
  }

  // The move in the engine's notation: castling as the king onto its rook
  // in Chess960, as the king's two-square move in standard chess.
  uci(move, pos) {
    return uciOf(move, pos, this.chess960);
  }

  uciMoves(upTo = this.plies) {
    return this.moves.slice(0, upTo).map((move, i) => this.uci(move, this.positions[i]));
  }

  positionCommand(upTo = this.plies) {
    const base = this.startFen === INITIAL_FEN && !this.chess960 ? 'position startpos' : `position fen ${this.startFen}`;
    const moves = this.uciMoves(upTo);
    return moves.length > 0 ? `${base} moves ${moves.join(' ')}` : base;
  }

  // The board's destinations for chessground. Castling is the king onto its
  // rook, or onto the square the king castles to where that square is no
  // destination of an ordinary king move.
  dests(pos = this.pos) {
    const dests = chessgroundDests(pos, { chess960: true });
    const king = pos.board.kingOf(pos.turn);
    if (king === undefined) return dests;
    const from = makeSquare(king);
    const list = dests.get(from);
    if (!list) return dests;
    for (const [side, target] of this.castlingTargets(pos)) {
      const rook = makeSquare(pos.castles.rook[pos.turn][side]);
      if (list.includes(rook) && !list.includes(target)) list.push(target);
    }
    return dests;
  }

  // [side, square the king castles to] for each side the king may castle.
  castlingTargets(pos) {
    const targets = [];
    const king = pos.board.kingOf(pos.turn);
    for (const side of ['a', 'h']) {
      const rook = pos.castles.rook[pos.turn][side];
      if (rook === undefined || king === undefined) continue;
      const target = kingCastlesTo(pos.turn, side);
      if (target !== king) targets.push([side, makeSquare(target)]);
    }
    return targets;
  }

  // The legal move a board move orig→dest makes, or null.
  boardMove(orig, dest, promotion = 'queen', pos = this.pos) {
    const from = parseSquare(orig);
    const to = parseSquare(dest);
    if (from === undefined || to === undefined) return null;
    if (!(this.dests(pos).get(orig) || []).includes(dest)) return null;
    let move = { from, to };
    if (pos.board.king.has(from) && pos.board.get(from)?.color === pos.turn) {
      const ordinary = chessgroundDests(pos, { chess960: true }).get(orig) || [];
      const side = this.castlingTargets(pos).find(([, target]) => target === dest);
      if (side && !ordinary.includes(dest)) move = { from, to: pos.castles.rook[pos.turn][side[0]] };
    }
    const piece = pos.board.get(from);
    if (piece && piece.role === 'pawn' && (dest[1] === '8' || dest[1] === '1')) move.promotion = promotion;
    return pos.isLegal(move) ? move : null;
  }

  // The engine's move text (e2e4, e7e8q, e1g1 or e1h1 for castling, O-O,
  // O-O-O) as a legal move of pos, or null.
  engineMove(text, pos = this.pos) {
    return readEngineMove(text, pos);
  }
}

// A move in the engine's notation (see Game.uci).
export function uciOf(move, pos, chess960) {
  if (!chess960 && castlingSide(pos, move) && pos.board.king.has(move.from)) {
    return makeSquare(move.from) + makeSquare(kingCastlesTo(pos.turn, castlingSide(pos, move)));
  }
  return makeUci(move);
}

export function readEngineMove(text, pos) {
  if (text === 'O-O' || text === 'O-O-O') {
    const move = parseSan(pos, text);
    return move || null;
  }
  const parsed = parseUci(text);
  if (!parsed || parsed.from === undefined) return null;
  const move = normalizeMove(pos, parsed);
  return pos.isLegal(move) ? move : null;
}

// "12." or "12..." for the move at ply index i of a game starting at pos.
export function moveNumber(start, i) {
  const ply = 2 * (start.fullmoves - 1) + (start.turn === 'white' ? 0 : 1) + i;
  return { number: Math.floor(ply / 2) + 1, white: ply % 2 === 0 };
}

// Why the game is over at its last position, or ''. A threefold
// repetition and the fifty-move rule end it as a claim would.
export function gameOverText(game) {
  const pos = game.pos;
  if (pos.isCheckmate()) return `Checkmate: ${pos.turn === 'white' ? 'Black' : 'White'} wins`;
  if (pos.isStalemate()) return 'Draw by stalemate';
  if (pos.isInsufficientMaterial()) return 'Draw: insufficient material';
  if (pos.halfmoves >= 100) return 'Draw by the fifty-move rule';
  const key = (fen) => fen.split(' ').slice(0, 4).join(' ');
  const now = key(game.fen());
  let seen = 0;
  for (let ply = game.plies; ply >= 0 && seen < 3; ply -= 2) if (key(game.fen(ply)) === now) seen += 1;
  if (seen >= 3) return 'Draw by threefold repetition';
  return '';
}

export function isOver(game) {
  return gameOverText(game) !== '';
}

export function resultText(game) {
  if (game.pos.isCheckmate()) return game.pos.turn === 'white' ? '0-1' : '1-0';
  return isOver(game) ? '1/2-1/2' : '*';
}

// The variation (UCI moves) in SAN from the position fen, with move
// numbers: "12. e4 d5 13. exd5" or "12... d5 13. exd5". Stops at the first
// move that is not legal.
export function variationSan(fen, uciMoves, limit = 12) {
  const parsed = parseFen(fen);
  if (parsed.isErr) return '';
  const made = Chess.fromSetup(parsed.value);
  if (made.isErr) return '';
  const pos = made.value;
  const parts = [];
  for (const text of uciMoves.slice(0, limit)) {
    const number = pos.fullmoves;
    const white = pos.turn === 'white';
    const move = readEngineMove(text, pos);
    if (!move) break;
    const san = makeSanAndPlay(pos, move);
    if (white) parts.push(`${number}. ${san}`);
    else parts.push(parts.length === 0 ? `${number}... ${san}` : san);
  }
  return parts.join(' ');
}

// The SAN of one engine move in the position fen, or the text as it came.
export function moveSan(fen, text) {
  return variationSan(fen, [text], 1).replace(/^\d+\.(\.\.)? /, '') || text;
}

const FEN_ERRORS = {
  ERR_FEN: 'it is empty', ERR_BOARD: 'its board cannot be read', ERR_POCKETS: 'its board cannot be read',
  ERR_TURN: 'its side to move cannot be read', ERR_CASTLING: 'its castling rights cannot be read',
  ERR_EP_SQUARE: 'its en-passant square cannot be read', ERR_HALFMOVES: 'its halfmove clock cannot be read',
  ERR_FULLMOVES: 'its move number cannot be read', ERR_EMPTY: 'its board is empty', ERR_KINGS: 'a side has not one king',
  ERR_PAWNS_ON_BACKRANK: 'a pawn stands on a back rank', ERR_OPPOSITE_CHECK: 'the side not to move is in check',
  ERR_IMPOSSIBLE_CHECK: 'the check it shows cannot arise in a game', ERR_VARIANT: 'its variant is not chess',
};
export const fenErrorText = (error) => FEN_ERRORS[error.message] || String(error.message);

export { FILES };
