// Opening names: the ECO code and name of the deepest named position of a
// line. The table is made by the page's build from the ECO classification
// that Debian's pgn-extract ships (eco.pgn): each line's final position,
// keyed by its board, side to move, castling and en-passant square, so that
// a transposition finds its name too.
import { makeFen } from 'chessops/fen';
import { parsePgn } from 'chessops/pgn';
import { makeSanAndPlay, parseSan } from 'chessops/san';
import { Chess } from 'chessops/chess';

// The part of a FEN that names a position for the table.
export const positionKey = (pos) => makeFen(pos.toSetup()).split(' ').slice(0, 4).join(' ');

// eco.pgn's text as the table { key: [eco, name] }. A position reached by
// several lines keeps the name of the first.
export function openingTable(ecoPgn) {
  const table = {};
  for (const game of parsePgn(ecoPgn)) {
    const eco = game.headers.get('ECO');
    const opening = game.headers.get('Opening');
    if (!eco || !opening) continue;
    const variation = game.headers.get('Variation');
    const pos = Chess.default();
    let legal = true;
    for (const data of game.moves.mainline()) {
      const move = parseSan(pos, data.san);
      if (!move) {
        legal = false;
        break;
      }
      makeSanAndPlay(pos, move);
    }
    const key = positionKey(pos);
    if (legal && !(key in table)) table[key] = [eco, variation ? `${opening}, ${variation}` : opening];
  }
  return table;
}

// The opening of the deepest named position among positions (the line's,
// from the start), as { eco, name, ply }, or null.
export function openingOf(table, positions) {
  if (!table) return null;
  for (let ply = positions.length - 1; ply >= 0; --ply) {
    const named = table[positionKey(positions[ply])];
    if (named) return { eco: named[0], name: named[1], ply };
  }
  return null;
}
