// A move tree as a list: the main line, side lines in brackets after the
// move they replace, move numbers, each move a button to its position and
// the current one marked. The list is rebuilt only when the tree or its
// marks change; a move of the cursor only moves the mark.
import { moveNumber } from '../rules.js';
import { nagText } from '../tree.js';

export class TreeView {
  // onPick(node) for a click on a move.
  constructor(element, onPick) {
    this.element = element;
    this.drawn = null;
    this.spans = new Map();
    this.current = null;
    element.addEventListener('click', (event) => {
      const span = event.target.closest('.san');
      if (span && this.tree) onPick(this.tree.node(Number(span.dataset.node)));
    });
  }

  // marks(node) may give { nag, className, title, after } for a node (the
  // review's judgements); marksVersion tells when they change.
  draw(tree, current, marks = () => null, marksVersion = 0) {
    const key = `${tree.root.id} ${tree.version} ${marksVersion}`;
    if (this.drawn !== key) {
      this.drawn = key;
      this.tree = tree;
      this.build(tree, marks);
      this.current = null;
    }
    const span = this.spans.get(current.id) || null;
    if (span === this.current) return;
    if (this.current) this.current.classList.remove('current');
    if (span) {
      span.classList.add('current');
      const box = this.element;
      if (span.offsetTop < box.scrollTop || span.offsetTop > box.scrollTop + box.clientHeight - span.offsetHeight) {
        box.scrollTop = span.offsetTop - box.clientHeight / 2;
      }
    }
    this.current = span;
  }

  build(tree, marks) {
    const start = tree.root.pos;
    const out = document.createDocumentFragment();
    this.spans = new Map();
    const text = (cls, content, parent) => {
      const el = document.createElement('span');
      el.className = cls;
      el.textContent = content;
      parent.append(el);
      return el;
    };
    const move = (node, force, parent) => {
      const { number, white } = moveNumber(start, node.ply - 1);
      if (white || force) text('number', white ? `${number}.` : `${number}...`, parent);
      const mark = marks(node);
      const span = text('san', node.san + (mark && mark.nag !== undefined ? mark.nag : nagText(node.nags)), parent);
      span.dataset.node = String(node.id);
      span.dataset.ply = String(node.ply);
      if (mark && mark.className) span.classList.add(mark.className);
      if (mark && mark.title) span.title = mark.title;
      if (mark && mark.after) text('better', `(${mark.after})`, parent);
      this.spans.set(node.id, span);
      for (const c of node.comments) text('comment', c, parent);
      return node.comments.length > 0;
    };
    // As the PGN is written: each move, then the side lines that replace it.
    const continuation = (from, parent, forceFirst) => {
      let force = forceFirst;
      for (let node = from; node.children.length; ) {
        const [main, ...sides] = node.children;
        force = move(main, force, parent);
        for (const side of sides) {
          const variation = text('variation', '(', parent);
          continuation({ children: [side] }, variation, true);
          variation.append(')');
          force = true;
        }
        node = main;
      }
    };
    continuation(tree.root, out, true);
    this.element.replaceChildren(out);
  }
}
