// The Analyse tab: a FEN or a PGN loaded into the game tree, the engine's
// lines of the position shown (1 to 3, with their figures), each line's
// moves a button that plays the line up to it into the tree, and a small
// board showing the position after a move under the pointer.
import { miniBoard } from '../board.js';
import { startGame } from '../store.js';
import { Tree, treeFromPgn } from '../tree.js';
import { moveSan, readEngineMove } from '../rules.js';
import { formatRate, formatScore, parseInfo, parseInfoFields, whiteScore } from '../uci_info.js';
import { makeFen } from 'chessops/fen';

export class AnalyseTab {
  constructor(page) {
    this.page = page;
    const { store, $ } = page;
    this.mini = miniBoard($('mini-board'));
    $('analyse').addEventListener('click', () => {
      store.update((s) => {
        s.analysing = true;
        s.analysisNote = 'Analysing…';
      }, 'analysis');
    });
    $('stop').addEventListener('click', () => this.stop());
    $('load-fen').addEventListener('click', () => this.loadFen());
    $('fen-input').addEventListener('keydown', (event) => event.key === 'Enter' && this.loadFen());
    $('load-pgn').addEventListener('click', () => this.loadPgn());
    const lines = $('lines');
    // On the press: the lines are redrawn as the engine sends them, and a
    // click's press and release may fall on two versions of a move.
    lines.addEventListener('pointerdown', (event) => {
      const move = event.target.closest('.pv-move');
      if (move) this.playLine(move.dataset.moves.split(' '));
    });
    lines.addEventListener('mouseover', (event) => {
      const move = event.target.closest('.pv-move');
      if (move) this.preview(move);
    });
    lines.addEventListener('mouseleave', () => { $('mini').hidden = true; });
    this.search = {
      command: (state) => ({
        position: state.tree.line(state.node).positionCommand(),
        go: 'infinite',
        multipv: state.settings.multipv,
        limited: false,
        chess960: state.tree.chess960,
      }),
      info: (task, line) => this.info(task, line),
      done: () => {},
      cancelled: (task, answer) => {
        page.record.push({ type: 'bestmove', uci: answer.best, t: performance.now() });
        if (!store.state.analysing && answer.best && store.state.linesFen) {
          const best = moveSan(store.state.linesFen, answer.best);
          store.update((s) => { s.analysisNote = `Stopped. Best move: ${best}`; }, 'analysis');
        }
      },
      failed: (task, error) => {
        page.log(String(error.message || error), 'error');
        store.update((s) => { s.analysing = false; s.analysisNote = `The analysis failed: ${error.message || error}`; }, 'analysis');
      },
    };
    this.lastKey = null;
  }

  info(task, line) {
    const { store, record } = this.page;
    if (task.key !== this.lastKey) {
      this.lastKey = task.key;
      store.state.lines = [];
      store.state.stats = null;
    }
    const state = store.state;
    const fen = state.tree.fen(state.node);
    const fields = parseInfoFields(line);
    let changed = false;
    if (fields && (Number.isFinite(fields.nps) || Number.isFinite(fields.hashfull))) {
      state.stats = { ...state.stats, ...fields };
      changed = true;
    }
    const info = parseInfo(line);
    if (info && info.multipv >= 1 && info.multipv <= 3) {
      state.lines[info.multipv - 1] = info;
      state.linesFen = fen;
      record.push({ type: 'info', depth: info.depth, multipv: info.multipv, t: performance.now() });
      changed = true;
    }
    if (changed) store.update(null, 'lines');
  }

  stop() {
    const { store, record } = this.page;
    if (!store.state.analysing) return;
    record.push({ type: 'stop', t: performance.now() });
    store.update((s) => { s.analysing = false; }, 'analysis');
  }

  // The moves of a line up to the one clicked (as the list showed them,
  // however the lines have changed since) played into the tree from the
  // position analysed.
  playLine(ucis) {
    const { store, record } = this.page;
    const state = store.state;
    if (state.linesFen !== state.tree.fen(state.node)) return;
    let node = state.node;
    for (const uci of ucis) {
      const move = readEngineMove(uci, node.pos);
      if (!move) break;
      node = state.tree.play(node, move);
    }
    record.push({ type: 'line-played', moves: ucis.length, t: performance.now() });
    this.page.$('mini').hidden = true;
    store.update((s) => { s.node = node; }, 'tree');
  }

  // The position after the move under the pointer, on the small board.
  preview(span) {
    const { store, $, board } = this.page;
    const state = store.state;
    if (state.linesFen !== state.tree.fen(state.node)) return;
    const pos = state.node.pos.clone();
    let last = null;
    for (const uci of span.dataset.moves.split(' ')) {
      const move = readEngineMove(uci, pos);
      if (!move) break;
      pos.play(move);
      last = uci;
    }
    this.mini.show(makeFen(pos.toSetup()), board.orientation, last);
    const mini = $('mini');
    const box = span.getBoundingClientRect();
    mini.style.left = `${Math.max(0, Math.min(window.innerWidth - 180, box.left))}px`;
    mini.style.top = `${box.bottom + window.scrollY + 4}px`;
    mini.hidden = false;
    this.page.record.push({ type: 'preview', fen: makeFen(pos.toSetup()), t: performance.now() });
  }

  refuse(where, reason) {
    const error = this.page.$(where);
    error.textContent = reason;
    error.hidden = false;
  }

  async loadFen() {
    const { store, $, engine, record } = this.page;
    const text = $('fen-input').value.trim().replace(/\s+/g, ' ');
    const chess960 = store.state.settings.chess960;
    let tree;
    try {
      tree = new Tree(text, chess960);
    } catch (e) {
      record.push({ type: 'fen-refused', fen: text, reason: e.message });
      this.refuse('fen-error', `This FEN cannot be loaded: ${e.message}`);
      return;
    }
    // The engine has rules of its own for the positions it accepts (no more
    // material than promotions can give, among others): it is asked, and
    // the position is taken only if it reads the same board and side.
    this.page.director.cancel();
    let printed;
    try {
      await this.page.director.setOnce('UCI_Chess960', chess960 ? 'true' : 'false');
      printed = await engine.printedFen(tree.line(tree.root).positionCommand());
    } catch (e) {
      this.refuse('fen-error', `This FEN cannot be loaded: ${e.message || e}`);
      return;
    }
    const fields = (fen) => fen.split(' ').slice(0, 2).join(' ');
    if (fields(printed) !== fields(tree.startFen)) {
      record.push({ type: 'fen-refused', fen: text, reason: 'engine' });
      this.refuse('fen-error', 'This FEN cannot be loaded: the engine refuses this position');
      store.update(null, 'analysis');
      return;
    }
    $('fen-error').hidden = true;
    this.take(tree, tree.root);
  }

  loadPgn() {
    const { $ } = this.page;
    const read = treeFromPgn($('pgn').value);
    if (read instanceof Error) {
      this.refuse('pgn-error', `This PGN cannot be loaded: ${read.message}.`);
      return;
    }
    $('pgn-error').hidden = true;
    this.take(read.tree, read.tree.end());
  }

  take(tree, node) {
    const { store } = this.page;
    store.update((s) => {
      startGame(s, tree);
      s.node = node;
    }, 'tree', 'lines', 'settings', 'play');
  }

  render(state, parts) {
    const { $ } = this.page;
    const searching = state.engine.search && state.engine.search.kind === 'analyse';
    const reviewing = Boolean(state.review && state.review.running);
    $('analyse').disabled = !state.engine.ready || state.analysing || reviewing;
    $('stop').disabled = !state.analysing;
    $('analysis-status').textContent = state.analysing ? (searching ? 'Analysing…' : 'Starting…') : state.analysisNote;
    if (this.fenNode !== state.node.id) this.showFen(state);
    this.drawLines(state);
  }

  // The FEN field shows the position of the node shown, set when the node
  // changes (and when the tab is opened), not at every redraw.
  showFen(state) {
    this.fenNode = state.node.id;
    this.page.$('fen-input').value = state.tree.fen(state.node);
  }

  drawLines(state) {
    const { $ } = this.page;
    const body = $('lines').tBodies[0];
    body.replaceChildren();
    const current = state.linesFen === state.tree.fen(state.node);
    // The small board goes with the lines it previewed.
    if (!current) $('mini').hidden = true;
    const turn = state.linesFen ? state.linesFen.split(' ')[1] : 'w';
    if (current) {
      state.lines.forEach((line, k) => {
        if (!line) return;
        const row = body.insertRow();
        row.insertCell().textContent = String(line.depth);
        row.insertCell().textContent = formatScore(whiteScore(line.score, turn));
        const cell = row.insertCell();
        const pos = state.node.pos.clone();
        line.pv.slice(0, 12).some((uci, i) => {
          const move = readEngineMove(uci, pos);
          if (!move) return true;
          const number = pos.fullmoves;
          const gap = i > 0 ? ' ' : '';
          if (pos.turn === 'white') cell.append(`${gap}${number}. `);
          else cell.append(i === 0 ? `${number}... ` : gap);
          const span = document.createElement('span');
          span.className = 'pv-move';
          span.dataset.moves = line.pv.slice(0, i + 1).join(' ');
          span.textContent = moveSan(makeFen(pos.toSetup()), uci);
          cell.append(span);
          pos.play(move);
          return false;
        });
      });
    }
    const stats = current ? state.stats : null;
    const parts = [];
    if (stats) {
      if (Number.isFinite(stats.depth)) parts.push(`depth ${stats.depth}${Number.isFinite(stats.seldepth) ? `/${stats.seldepth}` : ''}`);
      if (Number.isFinite(stats.nps)) parts.push(formatRate(stats.nps));
      if (Number.isFinite(stats.nodes)) parts.push(`${stats.nodes.toLocaleString('en')} nodes`);
      if (Number.isFinite(stats.hashfull)) parts.push(`hash ${(stats.hashfull / 10).toFixed(1)}% full`);
    }
    $('search-stats').textContent = parts.join(' · ');
  }
}
