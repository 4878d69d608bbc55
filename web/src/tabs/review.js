// The Review tab: a pasted PGN (side lines kept) or the game played, every
// position of its main line searched in turn by the director, the graph of
// White's win chance, each move judged and marked, each player's accuracy
// and average centipawn loss, and the annotated PGN.
import { THRESHOLDS, accuracies, annotatedPgn, finalEval, judgeGame, moveAccuracy, ACCURACY_SCALE, CP_CAP, searchedEval } from '../review.js';
import { gameFromPgn } from '../tree.js';
import { formatScore, parseInfo, whiteScore } from '../uci_info.js';
import { TreeView } from '../views/tree_view.js';

const SVG = 'http://www.w3.org/2000/svg';
function svgElement(name, attributes) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

// The graph's coordinates (its viewBox) and the margin around its points.
const GRAPH = { width: 600, height: 120, pad: 4 };

const turnLetter = (pos) => (pos.turn === 'white' ? 'w' : 'b');
const scoreText = (e) => ('mate' in e.score && e.score.mate === 0 ? (e.white > 50 ? '1-0' : '0-1') : formatScore(e.score));

let reviewNumber = 0;

export class ReviewTab {
  constructor(page) {
    this.page = page;
    const { store, $ } = page;
    this.view = new TreeView($('review-moves'), (node) => this.go(node));
    $('review-take').addEventListener('click', () => this.takeGame());
    $('review-start').addEventListener('click', () => this.start());
    $('review-stop').addEventListener('click', () => this.stop());
    $('review-pgn').value = store.state.reviewPgn;
    $('review-pgn').addEventListener('input', () => store.update((s) => { s.reviewPgn = $('review-pgn').value; }, 'saved'));
    $('review-graph').addEventListener('click', (event) => this.graphClick(event));
    $('thresholds').textContent = THRESHOLDS.slice().reverse().map((t) => `${t.name} (${t.nag}) ${t.loss}`).join(', ');
    $('accuracy-formula').textContent =
      `accuracy = the mean over the player's moves of 100 · e^(−loss / ${ACCURACY_SCALE}) per cent (${moveAccuracy(5).toFixed(0)} % for a ` +
      `5-point loss, ${moveAccuracy(15).toFixed(0)} % for 15); average centipawn loss = the mean of the mover's score before ` +
      `the move less after it (at least 0; scores capped at ${CP_CAP / 100} pawns, a mate counting as the cap)`;
    this.search = {
      command: (state) => this.command(state),
      info: (task, line) => {
        const info = parseInfo(line);
        if (info && info.multipv === 1) this.last = info;
      },
      done: (task, answer) => this.evaluated(answer),
      cancelled: () => {},
      failed: (task, error) => {
        page.log(String(error.message || error), 'error');
        this.finish(`The review failed: ${error.message || error}`);
      },
    };
  }

  // The next position of the main line: searched, or judged without a
  // search where the game is over.
  command(state) {
    const review = state.review;
    const i = review.evals.length;
    this.last = null;
    if (finalEval(review.game.positions[i])) return { done: true };
    return {
      position: review.game.positionCommand(i),
      go: `movetime ${state.settings.reviewMs}`,
      multipv: 1,
      limited: false,
      chess960: review.game.chess960,
    };
  }

  evaluated(answer) {
    const { store } = this.page;
    const review = store.state.review;
    const i = review.evals.length;
    const pos = review.game.positions[i];
    let e = finalEval(pos);
    if (!e) {
      const last = this.last;
      const score = last ? whiteScore(last.score, turnLetter(pos)) : { cp: 0 };
      e = searchedEval(score, answer.best, last ? last.depth : 0);
    }
    store.update(() => {
      review.evals.push(e);
      review.judged = judgeGame(review.game, review.evals);
      review.version += 1;
      if (review.evals.length === review.game.plies + 1) {
        review.running = false;
        review.status = `Reviewed ${review.evals.length} positions in ${((performance.now() - review.started) / 1000).toFixed(1)} s.`;
        this.page.record.push({ type: 'review-done', positions: review.evals.length, seconds: (performance.now() - review.started) / 1000,
                                t: performance.now() });
      }
    }, 'review');
  }

  error(text) {
    const error = this.page.$('review-error');
    error.textContent = text;
    error.hidden = !text;
    if (text) this.page.record.push({ type: 'review-refused', reason: text });
  }

  takeGame() {
    const { store, $ } = this.page;
    const text = this.page.gamePgn(store.state);
    $('review-pgn').value = text;
    store.update((s) => { s.reviewPgn = text; }, 'saved');
  }

  // Reads the PGN and sets the review going: the director searches its
  // positions one by one.
  start() {
    const { store, $, record } = this.page;
    const state = store.state;
    if (!state.engine.ready || (state.review && state.review.running)) return;
    const text = $('review-pgn').value;
    const parsed = gameFromPgn(text);
    if (parsed instanceof Error) {
      this.error(`This PGN cannot be reviewed: ${parsed.message}.`);
      return;
    }
    this.error('');
    const { tree, headers, game } = parsed;
    const started = performance.now();
    record.push({ type: 'review-start', plies: game.plies, budget: state.settings.reviewMs, t: started });
    store.update((s) => {
      s.analysing = false;
      s.reviewPgn = text;
      s.review = { id: ++reviewNumber, tree, node: tree.root, headers, game, evals: [], judged: [], running: true,
                   stopped: false, started, status: '', version: 0 };
    }, 'review', 'analysis', 'saved');
  }

  stop() {
    const { store, record } = this.page;
    const review = store.state.review;
    if (!review || !review.running) return;
    record.push({ type: 'review-stop', t: performance.now() });
    const seconds = (performance.now() - review.started) / 1000;
    this.finish(`Stopped after ${review.evals.length} of ${review.game.plies + 1} positions (${seconds.toFixed(1)} s).`);
    record.push({ type: 'review-stopped', positions: review.evals.length, seconds, t: performance.now() });
  }

  finish(status) {
    this.page.$('review-status').textContent = status;
    this.page.store.update((s) => {
      if (!s.review) return;
      s.review.running = false;
      s.review.stopped = true;
      s.review.status = status;
    }, 'review');
  }

  go(node) {
    const { store, record } = this.page;
    const review = store.state.review;
    if (!review || !node) return;
    record.push({ type: 'review-ply', ply: node.ply, t: performance.now() });
    store.update(() => { review.node = node; }, 'review');
  }

  // The main line's ply i.
  goPly(ply) {
    const review = this.page.store.state.review;
    if (!review) return;
    const line = [review.tree.root, ...review.tree.path(review.tree.end())];
    this.go(line[Math.max(0, Math.min(ply, line.length - 1))]);
  }

  // A point, or the ply nearest the click on a graph with many.
  graphClick(event) {
    const point = event.target.closest('circle.point');
    if (point) {
      this.goPly(Number(point.dataset.ply));
      return;
    }
    const review = this.page.store.state.review;
    if (!review || review.evals.length === 0) return;
    const box = this.page.$('review-graph').getBoundingClientRect();
    const share = (event.clientX - box.left) / box.width;
    const ply = Math.round(((share * GRAPH.width - GRAPH.pad) / (GRAPH.width - 2 * GRAPH.pad)) * Math.max(1, review.game.plies));
    this.goPly(Math.max(0, Math.min(ply, review.evals.length - 1)));
  }

  // The evaluation of the node shown, when it is on the reviewed main line.
  evalShown(review) {
    const node = review.node;
    if (node.ply >= review.evals.length || !review.tree.isMainline(node)) return null;
    return review.evals[node.ply];
  }

  // The headers of the annotated PGN: the game's, with the accuracies and
  // the opening.
  annotatedHeaders(review) {
    const headers = new Map(review.headers);
    const figures = accuracies(review.game, review.evals, review.judged);
    for (const [side, name] of [['w', 'White'], ['b', 'Black']]) {
      if (figures[side].moves === 0) continue;
      headers.set(`${name}Accuracy`, figures[side].accuracy.toFixed(1));
      headers.set(`${name}ACPL`, figures[side].acpl.toFixed(0));
    }
    const opening = this.page.openingOf(review.game.positions);
    if (opening) {
      headers.set('ECO', opening.eco);
      headers.set('Opening', opening.name);
    }
    return headers;
  }

  render(state) {
    const { $ } = this.page;
    const review = state.review;
    const reviewing = Boolean(review && review.running);
    $('review-start').disabled = !state.engine.ready || reviewing;
    $('review-stop').disabled = !reviewing;
    if (!review) return;
    const total = review.game.plies + 1;
    $('review-progress').max = total;
    $('review-progress').value = review.evals.length;
    $('review-status').textContent = review.running ? `Position ${review.evals.length + 1} of ${total}…` : review.status;
    this.drawGraph(review);
    const main = new Map(review.tree.path(review.tree.end()).map((n) => [n, n.ply]));
    this.view.draw(review.tree, review.node, (node) => {
      const ply = main.get(node);
      const judgement = ply === undefined ? null : review.judged[ply - 1];
      if (!judgement) return null;
      return {
        nag: judgement.mark ? judgement.mark.nag : undefined,
        className: judgement.mark ? judgement.mark.name : '',
        title: `${judgement.loss.toFixed(1)}% win chance lost` + (judgement.mark ? ` (${judgement.mark.name})` : '') +
          (judgement.better ? `; ${judgement.better} was best` : ''),
        after: judgement.better,
      };
    }, review.version);
    const counts = THRESHOLDS.map((t) => [t, review.judged.filter((j) => j && j.mark === t).length]);
    const plural = (name, n) => (n === 1 ? name : name.replace(/y$/, 'ie') + 's');
    $('review-summary').textContent = counts.map(([t, n]) => `${n} ${plural(t.name, n)}`).join(', ');
    const figures = accuracies(review.game, review.evals, review.judged);
    for (const side of ['w', 'b']) {
      const f = figures[side];
      $(`accuracy-${side}`).textContent = f.moves ? `${f.accuracy.toFixed(1)} %` : '–';
      $(`acpl-${side}`).textContent = f.moves ? f.acpl.toFixed(0) : '–';
    }
    const e = this.evalShown(review);
    const node = review.node;
    const judgement = e && node.ply > 0 ? review.judged[node.ply - 1] : null;
    let text = e ? `Ply ${node.ply}: ${scoreText(e)}` : node.ply ? `Ply ${node.ply} (a side line)` : '';
    if (judgement && judgement.mark) {
      const article = /^[aeiou]/.test(judgement.mark.name) ? 'an' : 'a';
      text += `, ${node.san} is ${article} ${judgement.mark.name} (${judgement.loss.toFixed(0)}% win chance lost)`;
      if (judgement.better) text += `; ${judgement.better} was best`;
    } else if (judgement) {
      text += `, ${node.san} lost ${judgement.loss.toFixed(1)}% win chance`;
    }
    $('review-position').textContent = text;
    $('review-annotated').value = review.running ? '' : annotatedPgn(review.tree, this.annotatedHeaders(review), review.evals, review.judged);
  }

  drawGraph(review) {
    const svg = this.page.$('review-graph');
    svg.replaceChildren();
    const { width, height, pad } = GRAPH;
    const plies = Math.max(1, review.game.plies);
    const x = (i) => pad + (i / plies) * (width - 2 * pad);
    const y = (white) => pad + (1 - white / 100) * (height - 2 * pad);
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    svg.append(svgElement('rect', { x: 0, y: 0, width, height, class: 'graph-back' }));
    svg.append(svgElement('line', { x1: 0, y1: height / 2, x2: width, y2: height / 2, class: 'graph-mid' }));
    const points = review.evals.map((e, i) => `${x(i).toFixed(1)},${y(e.white).toFixed(1)}`);
    if (points.length > 0) {
      const area = `0,${height} ${points.join(' ')} ${x(review.evals.length - 1).toFixed(1)},${height}`;
      svg.append(svgElement('polygon', { points: area, class: 'graph-area' }));
      svg.append(svgElement('polyline', { points: points.join(' '), class: 'graph-line' }));
    }
    const ply = this.evalShown(review) ? review.node.ply : -1;
    if (ply >= 0) svg.append(svgElement('line', { x1: x(ply), y1: 0, x2: x(ply), y2: height, class: 'graph-cursor' }));
    const radius = plies > 200 ? 1.5 : 3;
    review.evals.forEach((e, i) => {
      const judgement = i > 0 ? review.judged[i - 1] : null;
      const mark = judgement && judgement.mark ? ` ${judgement.mark.name}` : '';
      const point = svgElement('circle', { cx: x(i), cy: y(e.white), r: mark ? radius + 1.5 : radius, class: `point${mark}` });
      point.dataset.ply = String(i);
      const title = svgElement('title', {});
      title.textContent = `ply ${i}: ${scoreText(e)}`;
      point.append(title);
      svg.append(point);
    });
  }
}
