// The Play tab: a game against the engine, at a fixed time per move or
// under a clock (both clocks shown, the engine given wtime/btime/winc/binc,
// a flag that falls for either side ending the game), new game, take back,
// and the engine's move when the director runs that search.
import { TIME_CONTROLS, checkFlag, formatClock, goArgs, newClock, pauseClock, pressClock, startClock, timeLeft } from '../clock.js';
import { limitedPlay } from '../director.js';
import { startGame } from '../store.js';
import { Tree } from '../tree.js';
import { chess960Fen, gameOverText } from '../rules.js';

const turnLetter = (pos) => (pos.turn === 'white' ? 'w' : 'b');
const SIDE = { w: 'White', b: 'Black' };

export class PlayTab {
  constructor(page) {
    this.page = page;
    const { store, $ } = page;
    this.timer = null;
    $('new-game').addEventListener('click', () => this.newGame());
    $('take-back').addEventListener('click', () => this.takeBack());
    $('retry').addEventListener('click', () => store.update((s) => { s.failure = null; }, 'play'));
    const control = $('time-control');
    for (const tc of TIME_CONTROLS) control.append(new Option(tc, tc));
    // The engine's move under the director.
    this.search = {
      command: (state) => ({
        position: this.positionCommand(state),
        go: state.clock ? goArgs(state.clock, performance.now()) : `movetime ${state.settings.thinkMs}`,
        multipv: 1,
        limited: limitedPlay(state.settings),
        chess960: state.tree.chess960,
      }),
      done: (task, answer) => this.engineMoved(task, answer),
      failed: (task, error) => {
        page.log(`The engine's move failed: ${error.message || error}`, 'error');
        page.record.push({ type: 'play-failed', reason: String(error.message || error), t: performance.now() });
        store.update((s) => { s.failure = { node: s.node.id, text: String(error.message || error) }; }, 'play');
      },
    };
  }

  // The position to search; also notes when the search started and the
  // legal moves, for the record of the reply.
  positionCommand(state) {
    this.started = performance.now();
    this.legal = this.page.legalUci(state.tree, state.node);
    return state.tree.line(state.node).positionCommand();
  }

  engineMoved(task, answer) {
    const { store, record } = this.page;
    const state = store.state;
    const ms = performance.now() - this.started;
    if (state.clock && checkFlag(state.clock, performance.now())) {
      this.flagFell();
      return;
    }
    const node = state.node;
    const game = state.tree.line(node);
    const move = answer.best ? game.engineMove(answer.best, node.pos) : null;
    record.push({ type: 'reply', uci: answer.best, legal: Boolean(move) && this.legal.includes(answer.best), ms,
                  thinkMs: state.settings.thinkMs, t: performance.now() });
    if (!move) {
      this.page.log(`The engine answered ${answer.best}, not a legal move here`, 'error');
      store.update((s) => { s.failure = { node: node.id, text: `the engine answered ${answer.best}` }; }, 'play');
      return;
    }
    store.update((s) => {
      s.node = s.tree.play(node, move);
    }, 'tree');
    this.moved();
  }

  // After a move of either side: the mover's clock stops (a fallen flag
  // ends the game), the other's starts.
  moved() {
    const { store } = this.page;
    const state = store.state;
    if (!state.clock || state.tab !== 'play' || state.result) return;
    const now = performance.now();
    if (!pressClock(state.clock, now)) {
      this.flagFell();
      return;
    }
    if (gameOverText(state.tree.line(state.node))) {
      store.update(null, 'clock');
      return;
    }
    startClock(state.clock, turnLetter(state.node.pos), now);
    this.watchClock();
    store.update(null, 'clock');
  }

  // The clock of the side to move runs while the Play tab is shown.
  resume() {
    const state = this.page.store.state;
    const clock = state.clock;
    if (!clock || state.result || clock.flagged || gameOverText(state.tree.line(state.node))) return;
    startClock(clock, turnLetter(state.node.pos), performance.now());
    this.watchClock();
  }

  pause() {
    const clock = this.page.store.state.clock;
    if (clock) pauseClock(clock, performance.now());
    clearTimeout(this.timer);
    this.page.store.update(null, 'clock');
  }

  // Redraws the running clock and looks for its flag: every 100 ms, and at
  // the moment it would fall.
  watchClock() {
    clearTimeout(this.timer);
    const clock = this.page.store.state.clock;
    if (!clock || !clock.running) return;
    const left = timeLeft(clock, clock.running, performance.now());
    this.timer = setTimeout(() => {
      if (checkFlag(clock, performance.now())) this.flagFell();
      else this.watchClock();
      this.page.store.update(null, 'clock');
    }, Math.max(0, Math.min(100, left)));
  }

  // The result when a flag fell: the other side wins, unless it has too
  // little material to mate, then a draw.
  flagFell() {
    const { store, record } = this.page;
    const state = store.state;
    const side = state.clock.flagged;
    const other = side === 'w' ? 'b' : 'w';
    const pos = state.node.pos;
    const cannotMate = pos.hasInsufficientMaterial(other === 'w' ? 'white' : 'black');
    const result = cannotMate ? '1/2-1/2' : other === 'w' ? '1-0' : '0-1';
    const text = `${SIDE[side]}'s flag fell: ${cannotMate ? `a draw, ${SIDE[other]} cannot mate` : `${SIDE[other]} wins on time`}`;
    clearTimeout(this.timer);
    record.push({ type: 'flag', side, result, t: performance.now() });
    store.update((s) => { s.result = { result, text, termination: 'time forfeit' }; }, 'play', 'clock');
  }

  userMoved() {
    this.moved();
  }

  // A new game from the standard start, or from a random Chess960 start
  // when the switch is on (number picks one of the 960, for the tests).
  newGame(number) {
    const { store, director } = this.page;
    const settings = store.state.settings;
    const chess960 = settings.chess960;
    const n = Number.isInteger(number) ? number : Math.floor(Math.random() * 960);
    clearTimeout(this.timer);
    director.newGame(chess960);
    store.update((s) => startGame(s, chess960 ? new Tree(chess960Fen(n), true) : new Tree(), {
      startNumber: chess960 ? n : null,
      clock: settings.timeControl === 'fixed' ? null : newClock(settings.timeControl),
    }), 'tree', 'play', 'clock', 'lines');
    if (store.state.tab === 'play') this.resume();
  }

  takeBack() {
    const { store } = this.page;
    const state = store.state;
    if (!state.node.parent) return;
    this.page.director.cancel();
    store.update((s) => {
      const back = (node) => (node.children.length === 0 ? s.tree.remove(node) : node.parent);
      let node = back(s.node);
      // Back to the player's move: the engine's reply goes too.
      if (s.tab === 'play' && node.parent && turnLetter(node.pos) !== s.settings.side) node = back(node);
      s.node = node;
      s.result = null;
      s.failure = null;
      if (s.clock) {
        s.clock.flagged = null;
        s.clock.running = null;
      }
    }, 'tree', 'play', 'clock');
    if (state.tab === 'play') this.resume();
  }

  // Whether the player may move on the board now.
  movable(state) {
    if (state.result) return false;
    // A search for another position (a game left) does not hold the board.
    const searching = state.engine.search && state.engine.search.key === `play ${state.node.id}`;
    if (state.failure && state.failure.node === state.node.id) return true;
    return !searching && turnLetter(state.node.pos) === state.settings.side;
  }

  statusText(state) {
    if (state.result) return state.result.text;
    const over = gameOverText(state.tree.line(state.node));
    if (over) return over;
    if (state.failure && state.failure.node === state.node.id) {
      return `The engine failed (${state.failure.text}): play its move, take back, retry or start a new game`;
    }
    if (state.engine.search && state.engine.search.key === `play ${state.node.id}`) return 'Zentrik is thinking…';
    if (turnLetter(state.node.pos) === state.settings.side) return 'Your move';
    return '';
  }

  render(state) {
    const { $ } = this.page;
    $('game-status').textContent = this.statusText(state);
    $('retry').hidden = !(state.failure && state.failure.node === state.node.id);
    $('think-row').hidden = state.settings.timeControl !== 'fixed';
    const clock = state.clock;
    $('clocks').hidden = !clock;
    if (clock) {
      const now = performance.now();
      // The player's clock below the board, the engine's above.
      for (const side of ['w', 'b']) {
        const el = $(`clock-${side}`);
        el.querySelector('.time').textContent = formatClock(timeLeft(clock, side, now));
        el.querySelector('.who').textContent = `${SIDE[side]} (${side === state.settings.side ? 'you' : 'Zentrik'})`;
        el.classList.toggle('running', clock.running === side);
        el.classList.toggle('flagged', clock.flagged === side);
      }
      $('clocks').classList.toggle('black-first', state.settings.side === 'w');
    }
    $('start-number').textContent = state.startNumber !== null && state.tree.chess960 ? `Start position ${state.startNumber} of 960` : '';
  }
}
