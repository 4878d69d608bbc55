// The one place that decides what the engine should be doing. From the
// store it works out the search wanted now (the engine's move in play, the
// analysis of the position shown, the next position of a review, or none);
// when that is not the search running, it stops the running one and, once
// its answer came, starts the wanted one. The tabs' controllers say how to
// run each kind of search and take its lines and its answer.
import { isOver } from './rules.js';

const turnLetter = (pos) => (pos.turn === 'white' ? 'w' : 'b');

// The threads a search may use: the setting (0: min(4, cores - 1)), within
// what the engine offers.
export function threadCount(settings, options, cores) {
  const wanted = settings.threads || Math.max(1, Math.min(4, cores - 1));
  const option = options.get('Threads');
  const max = option && Number.isFinite(option.max) ? option.max : 1;
  return Math.max(1, Math.min(wanted, max));
}

// Whether the engine plays at a limited strength in this game.
export const limitedPlay = (settings) => settings.strength !== 'full';

// The search the page wants now, as { kind, key } (a new key: a new
// search), or null.
export function wantedSearch(state) {
  if (!state.engine.ready) return null;
  const review = state.review;
  if (review && review.running) return { kind: 'review', key: `review ${review.id} ${review.evals.length}` };
  const s = state.settings;
  if (state.tab === 'analyse' && state.analysing) {
    return { kind: 'analyse', key: `analyse ${state.node.id} ${s.multipv} ${s.threads} ${s.evaluation}` };
  }
  if (state.tab === 'play' && !state.result) {
    const node = state.node;
    if (turnLetter(node.pos) === s.side) return null;
    if (state.failure && state.failure.node === node.id) return null;
    if (isOver(state.tree.line(node))) return null;
    return { kind: 'play', key: `play ${node.id}` };
  }
  return null;
}

// Whether a search uses the engine's network: always but at a limited
// strength, unless the settings choose the hand-made evaluation.
export const usesNetwork = (settings, limited) => !limited && settings.evaluation === 'network';

export class Director {
  // kinds: { play, analyse, review }, each { command(state) -> { position,
  // go, multipv, limited, chess960 }, info(line), done(answer),
  // cancelled(answer), failed(error) }.
  constructor(engine, store, kinds, cores) {
    this.engine = engine;
    this.store = store;
    this.kinds = kinds;
    this.cores = cores;
    this.current = null;
    this.sent = new Map();
    this.scheduled = false;
    // For the test: the next search fails as a broken engine's would.
    this.failNext = false;
    store.subscribe(() => this.schedule());
  }

  schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    queueMicrotask(() => {
      this.scheduled = false;
      this.update();
    });
  }

  update() {
    const want = wantedSearch(this.store.state);
    const current = this.current;
    if (current) {
      if (!want || want.key !== current.key) this.cancel();
      return;
    }
    if (want) this.start(want);
  }

  cancel() {
    const current = this.current;
    if (!current || current.cancelled) return;
    current.cancelled = true;
    this.engine.stop();
  }

  // Options are sent only when they change: every search states what it
  // needs (a review between two moves of a game, the game's own rules).
  setOnce(name, value) {
    const text = String(value);
    if (this.sent.get(name) === text) return Promise.resolve();
    this.sent.set(name, text);
    return this.engine.setOption(name, text);
  }

  // Full strength, or the strength of the settings (limited).
  async applyStrength(settings, limited) {
    const options = this.store.state.engine.options;
    const elo = options.get('UCI_Elo');
    if (!elo) return;
    const limit = options.has('UCI_LimitStrength');
    if (!limited) {
      if (limit) await this.setOnce('UCI_LimitStrength', 'false');
      else await this.setOnce('UCI_Elo', elo.max);
    } else {
      if (limit) await this.setOnce('UCI_LimitStrength', 'true');
      await this.setOnce('UCI_Elo', settings.strength);
    }
  }

  // What a search needs set first. At a limited strength one thread (the
  // searches of several differ from run to run, and a seed is to replay a
  // game) and the hand-made evaluation. "Use NNUE" is sent to every
  // engine: one that does not know it ignores it without a word.
  async prepare(command) {
    const { settings, engine } = this.store.state;
    await this.setOnce('MultiPV', command.multipv);
    await this.setOnce('UCI_Chess960', command.chess960 ? 'true' : 'false');
    await this.applyStrength(settings, command.limited);
    if (engine.options.has('Threads')) {
      await this.setOnce('Threads', command.limited ? 1 : threadCount(settings, engine.options, this.cores));
    }
    await this.setOnce('Use NNUE', usesNetwork(settings, command.limited) ? 'true' : 'false');
  }

  async start(want) {
    const kind = this.kinds[want.kind];
    const task = { ...want, cancelled: false };
    this.current = task;
    this.store.update((s) => { s.engine.search = { kind: task.kind, key: task.key }; }, 'search');
    try {
      const command = kind.command(this.store.state);
      if (command.done) {
        // Nothing to search (a review's position where the game is over).
        kind.done(task, null);
      } else {
        await this.prepare(command);
        if (this.failNext) {
          this.failNext = false;
          throw new Error('the search failed');
        }
        const info = (line) => !task.cancelled && kind.info && kind.info(task, line);
        const answer = await this.engine.search(command.position, command.go, info, () => task.cancelled);
        if (task.cancelled) {
          if (kind.cancelled) kind.cancelled(task, answer);
        } else {
          kind.done(task, answer);
        }
      }
    } catch (error) {
      kind.failed(task, error);
    } finally {
      this.current = null;
      this.store.update((s) => { s.engine.search = null; }, 'search');
    }
  }

  // A new game: the seed of the engine's random choices at a limited
  // strength, when it offers one (0, the engine's default, seeds from the
  // clock), then "ucinewgame".
  newGame(chess960) {
    this.cancel();
    const { settings, engine } = this.store.state;
    this.setOnce('UCI_Chess960', chess960 ? 'true' : 'false').catch(() => {});
    if (engine.options.has('UCI_Seed') && (this.sent.has('UCI_Seed') || settings.seed !== 0)) {
      this.setOnce('UCI_Seed', settings.seed).catch(() => {});
    }
    this.engine.newGame().catch(() => {});
  }
}
