// The board adapter: chessground behind the few calls the page makes. It
// shows a position (with the last move, the check, the side that may move
// and its destinations, arrows) and reports a move made on it by drag or by
// a tap on a piece and then on a square.
import { Chessground } from '@lichess-org/chessground';

export class Board {
  constructor(element, onMove) {
    this.ground = Chessground(element, {
      orientation: 'white',
      movable: { free: false, showDests: true, events: { after: (orig, dest) => onMove(orig, dest) } },
      premovable: { enabled: false },
      draggable: { enabled: true },
      selectable: { enabled: true },
      animation: { duration: 150 },
      drawable: { enabled: true, visible: true },
    });
    // Chessground keeps the board's place on the screen until the window
    // scrolls or resizes; the page's own layout moves it too (the clocks,
    // a message), so the place is read again at every press.
    for (const type of ['mousedown', 'touchstart']) {
      element.addEventListener(type, () => this.ground.state.dom.bounds.clear(), { capture: true, passive: true });
    }
  }

  // view: { fen, turn ('white'|'black'), lastMove (uci or null), check,
  // movable ('white'|'black'|undefined), dests (Map) }.
  show(view) {
    const last = view.lastMove;
    this.ground.set({
      fen: view.fen,
      turnColor: view.turn,
      lastMove: last ? [last.slice(0, 2), last.slice(2, 4)] : undefined,
      check: view.check,
      movable: { color: view.movable, dests: view.movable ? view.dests : new Map() },
    });
  }

  // Arrows, each { from, to, brush }.
  arrows(list) {
    this.ground.setAutoShapes(list.map((a) => ({ orig: a.from, dest: a.to, brush: a.brush })));
  }

  orient(color) {
    this.ground.set({ orientation: color });
  }

  flip() {
    this.ground.toggleOrientation();
  }

  get orientation() {
    return this.ground.state.orientation;
  }
}

// A small board that only shows a position (an engine line's, on hover).
export function miniBoard(element) {
  const ground = Chessground(element, { viewOnly: true, coordinates: false, animation: { enabled: false }, drawable: { visible: false } });
  return {
    show(fen, orientation, lastMove) {
      ground.set({ fen, orientation, lastMove: lastMove ? [lastMove.slice(0, 2), lastMove.slice(2, 4)] : undefined });
    },
  };
}
