// Reading the engine's "info" lines for the analysis panel: depth, score,
// win/draw/loss and principal variation of each line, the search's speed
// figures, and scores turned to White's point of view.

const NUMBERS = new Set(['depth', 'seldepth', 'nodes', 'time', 'multipv', 'nps', 'hashfull', 'tbhits']);

// Every field of an "info" line that the page reads (null for strings):
// the numbers, score, wdl (per mille for the side to move, when the engine
// writes "wdl W D L") and pv.
export function parseInfoFields(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'info') return null;
  const info = { pv: [] };
  for (let i = 1; i < words.length; ++i) {
    const word = words[i];
    if (word === 'string') return null;
    if (NUMBERS.has(word)) {
      info[word] = Number(words[++i]);
    } else if (word === 'wdl') {
      const wdl = words.slice(i + 1, i + 4).map(Number);
      if (wdl.length === 3 && wdl.every(Number.isFinite)) info.wdl = wdl;
      i += 3;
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
  return info;
}

// The fields of an "info ... pv ..." line, or null for lines without a
// score and a variation (progress lines, currmove, strings).
export function parseInfo(line) {
  const info = parseInfoFields(line);
  if (!info) return null;
  if (!('multipv' in info)) info.multipv = 1;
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

// "1.25 Mn/s", "830 kn/s" for a node rate.
export function formatRate(nps) {
  if (nps >= 1e6) return `${(nps / 1e6).toFixed(2)} Mn/s`;
  if (nps >= 1e3) return `${Math.round(nps / 1e3)} kn/s`;
  return `${nps} n/s`;
}

// The win/draw/loss per mille for White, from the side to move's.
export function whiteWdl(wdl, turn) {
  return turn === 'w' ? wdl : [wdl[2], wdl[1], wdl[0]];
}
