// Reading the engine's "info" lines for the analysis panel: depth, score and
// principal variation of each line, scores turned to White's point of view,
// and the variation written in SAN through chess.js.
import { Chess } from 'chess.js';

// The fields of an "info ... pv ..." line, or null for lines without a
// score and a variation (progress lines, currmove, strings).
export function parseInfo(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'info') return null;
  const info = { multipv: 1, pv: [] };
  for (let i = 1; i < words.length; ++i) {
    const word = words[i];
    if (word === 'string') return null;
    if (word === 'depth' || word === 'seldepth' || word === 'nodes' || word === 'time' ||
        word === 'multipv' || word === 'nps') {
      info[word] = Number(words[++i]);
    } else if (word === 'score') {
      const kind = words[++i];
      const value = Number(words[++i]);
      if (kind === 'cp') info.score = { cp: value };
      else if (kind === 'mate') info.score = { mate: value };
      while (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') ++i;
    } else if (word === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    }
  }
  if (!info.score || info.pv.length === 0 || !Number.isFinite(info.depth)) return null;
  return info;
}

// The engine scores for the side to move; the panel and the bar show them
// for White.
export function whiteScore(score, turn) {
  if (turn === 'w') return score;
  return 'mate' in score ? { mate: -score.mate } : { cp: -score.cp };
}

// "+0.35", "-1.20", "0.00"; mates as "#3" (White mates) and "#-3".
export function formatScore(score) {
  if ('mate' in score) return `#${score.mate}`;
  const pawns = score.cp / 100;
  return (pawns > 0 ? '+' : '') + pawns.toFixed(2);
}

// The share of the bar that is White's, 0..100: half at 0, a pawn and a half
// up near two thirds, a mate all of it.
export function whiteShare(score) {
  if ('mate' in score) return score.mate > 0 ? 100 : score.mate < 0 ? 0 : 50;
  const winning = 2 / (1 + Math.exp(-0.004 * score.cp)) - 1;
  return 50 + 50 * winning;
}

// A UCI move ("e2e4", "e7e8q") as chess.js's move object.
export function uciToMove(uci) {
  const move = { from: uci.slice(0, 2), to: uci.slice(2, 4) };
  if (uci.length > 4) move.promotion = uci[4];
  return move;
}

// The variation in SAN from the position fen, with move numbers: "12. e4 d5
// 13. exd5" or "12... d5 13. exd5". Stops at the first move chess.js does
// not take.
export function variationSan(fen, uciMoves, limit = 12) {
  const board = new Chess(fen);
  const parts = [];
  for (const uci of uciMoves.slice(0, limit)) {
    const number = board.moveNumber();
    const white = board.turn() === 'w';
    let move;
    try {
      move = board.move(uciToMove(uci));
    } catch {
      break;
    }
    if (white) parts.push(`${number}. ${move.san}`);
    else parts.push(parts.length === 0 ? `${number}... ${move.san}` : move.san);
  }
  return parts.join(' ');
}
