// A game review's judgement: each move's loss in win chance from the
// engine's evaluations before and after it, its mark by the thresholds the
// page states, and the annotated PGN.
import { makeFen } from 'chessops/fen';

import { moveNumber, moveSan } from './rules.js';
import { whiteShare } from './uci_info.js';

// Points of win chance (0 to 100, for the side that moved) lost by a move.
export const THRESHOLDS = [
  { name: 'blunder', nag: '??', loss: 15 },
  { name: 'mistake', nag: '?', loss: 10 },
  { name: 'inaccuracy', nag: '?!', loss: 5 },
];

// The evaluation of a position where the game is over: a mate for the
// side that gave it, or a draw. null when the game goes on.
export function finalEval(pos) {
  if (pos.isCheckmate()) return { score: { mate: 0 }, white: pos.turn === 'white' ? 0 : 100 };
  if (pos.isStalemate() || pos.isInsufficientMaterial()) return { score: { cp: 0 }, white: 50 };
  return null;
}

// The evaluation record of a searched position: its score for White and
// White's win chance.
export function searchedEval(whiteScoreValue, best, depth) {
  return { score: whiteScoreValue, white: whiteShare(whiteScoreValue), best, depth };
}

// The judgement of the move from position i to i+1, given both
// evaluations: { loss, mark (a THRESHOLDS entry or null) }.
export function judgeMove(before, after, whiteMoved) {
  const mover = (e) => (whiteMoved ? e.white : 100 - e.white);
  const loss = Math.max(0, mover(before) - mover(after));
  const mark = THRESHOLDS.find((t) => loss >= t.loss) || null;
  return { loss, mark };
}

// The judgements of every move whose two positions have evaluations.
// played[i] is the engine notation of move i (to tell a better move from
// the one played).
export function judgeGame(game, evals) {
  const judged = [];
  for (let i = 0; i < game.plies; ++i) {
    const before = evals[i];
    const after = evals[i + 1];
    if (!before || !after) {
      judged.push(null);
      continue;
    }
    const pos = game.positions[i];
    const { loss, mark } = judgeMove(before, after, pos.turn === 'white');
    const played = game.uci(game.moves[i], pos);
    const better = mark && before.best && before.best !== played ? moveSan(makeFen(pos.toSetup()), before.best) : null;
    judged.push({ loss, mark, better });
  }
  return judged;
}

// "[%eval 0.35]" or "[%eval #-3]", White's point of view.
function evalTag(e) {
  if ('mate' in e.score) return e.score.mate === 0 ? '' : `[%eval #${e.score.mate}]`;
  return `[%eval ${(e.score.cp / 100).toFixed(2)}]`;
}

const capitalised = (word) => word[0].toUpperCase() + word.slice(1);

// The game as PGN with the review's annotations: the mark of each marked
// move as its suffix (?! ? ??), and a comment after every evaluated move
// with the engine's eval, the loss and the better move for a marked one.
export function annotatedPgn(game, headers, evals, judged) {
  const lines = [];
  for (const [key, value] of headers) lines.push(`[${key} "${String(value).replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"]`);
  const start = game.positions[0];
  const tokens = [];
  for (let i = 0; i < game.plies; ++i) {
    const { number, white } = moveNumber(start, i);
    if (white) tokens.push(`${number}.`);
    else if (i === 0 || tokens[tokens.length - 1].endsWith('}')) tokens.push(`${number}...`);
    const judgement = judged[i];
    tokens.push(game.sans[i] + (judgement && judgement.mark ? judgement.mark.nag : ''));
    const after = evals[i + 1];
    if (!after) continue;
    const parts = [evalTag(after)];
    if (judgement && judgement.mark) {
      parts.push(`${capitalised(judgement.mark.name)} (-${judgement.loss.toFixed(0)}% win chance).`);
      if (judgement.better) parts.push(`${judgement.better} was best.`);
    }
    const text = parts.filter(Boolean).join(' ');
    if (text) tokens.push(`{ ${text} }`);
  }
  tokens.push(headers.get('Result') || '*');
  // Lines of at most 80 characters, as PGN export asks.
  let line = '';
  const moves = [];
  for (const token of tokens) {
    if (line && line.length + 1 + token.length > 80) {
      moves.push(line);
      line = token;
    } else {
      line = line ? `${line} ${token}` : token;
    }
  }
  if (line) moves.push(line);
  return `${lines.join('\n')}${lines.length ? '\n\n' : ''}${moves.join('\n')}\n`;
}
