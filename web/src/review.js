// A game review's judgement: each move's loss in win chance from the
// engine's evaluations before and after it, its mark by the thresholds the
// page states, and the annotated PGN.
import { makeFen } from 'chessops/fen';

import { moveSan } from './rules.js';
import { treePgn } from './tree.js';
import { whiteShare } from './uci_info.js';

// Points of win chance (0 to 100, for the side that moved) lost by a move.
export const THRESHOLDS = [
  { name: 'blunder', nag: '??', code: 4, loss: 15 },
  { name: 'mistake', nag: '?', code: 2, loss: 10 },
  { name: 'inaccuracy', nag: '?!', code: 6, loss: 5 },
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

// The judgements of every move whose two positions have evaluations (null
// for the others); the better move is named when the engine's best move
// before it is not the one played.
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

// A move's accuracy in per cent from the win chance it loses (points of 0
// to 100): 100 for no loss, about 78 at an inaccuracy's 5 points, 47 at a
// blunder's 15.
export const ACCURACY_SCALE = 20;
export const moveAccuracy = (loss) => 100 * Math.exp(-loss / ACCURACY_SCALE);

// Scores beyond this many centipawns, and mates, count as this many in the
// average centipawn loss.
export const CP_CAP = 1000;
const cappedCp = (e) => ('mate' in e.score ? (e.white > 50 ? CP_CAP : e.white < 50 ? -CP_CAP : 0)
  : Math.max(-CP_CAP, Math.min(CP_CAP, e.score.cp)));

// Per player ('w', 'b'): the mean of moveAccuracy over the player's judged
// moves, the average centipawn loss (the mover's score before less after,
// at least 0), and the moves counted; null figures without a judged move.
export function accuracies(game, evals, judged) {
  const sums = { w: { accuracy: 0, cpl: 0, moves: 0 }, b: { accuracy: 0, cpl: 0, moves: 0 } };
  judged.forEach((j, i) => {
    if (!j) return;
    const side = game.positions[i].turn === 'white' ? 'w' : 'b';
    const sign = side === 'w' ? 1 : -1;
    const sum = sums[side];
    sum.accuracy += moveAccuracy(j.loss);
    sum.cpl += Math.max(0, sign * (cappedCp(evals[i]) - cappedCp(evals[i + 1])));
    sum.moves += 1;
  });
  const result = {};
  for (const side of ['w', 'b']) {
    const { accuracy, cpl, moves } = sums[side];
    result[side] = moves ? { accuracy: accuracy / moves, acpl: cpl / moves, moves } : { accuracy: null, acpl: null, moves: 0 };
  }
  return result;
}

// "[%eval 0.35]" or "[%eval #-3]", White's point of view.
function evalTag(e) {
  if ('mate' in e.score) return e.score.mate === 0 ? '' : `[%eval #${e.score.mate}]`;
  return `[%eval ${(e.score.cp / 100).toFixed(2)}]`;
}

const capitalised = (word) => word[0].toUpperCase() + word.slice(1);

// The review's tree as PGN with its annotations on the main line: each
// marked move's mark as its NAG (written ?! ? ??), and a comment after
// every evaluated move with the engine's eval, and the loss and the better
// move for a marked one. Side lines keep their own comments and NAGs.
export function annotatedPgn(tree, headers, evals, judged) {
  const main = new Map(tree.path(tree.end()).map((node) => [node, node.ply]));
  return treePgn(tree, headers, (node) => {
    const ply = main.get(node);
    if (ply === undefined || !evals[ply]) return null;
    const judgement = judged[ply - 1];
    const parts = [evalTag(evals[ply])];
    if (judgement && judgement.mark) {
      parts.push(`${capitalised(judgement.mark.name)} (-${judgement.loss.toFixed(0)}% win chance).`);
      if (judgement.better) parts.push(`${judgement.better} was best.`);
    }
    const nags = judgement && judgement.mark ? [judgement.mark.code] : node.nags;
    return { nags, comment: parts.filter(Boolean).join(' ') };
  });
}
