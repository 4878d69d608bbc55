// The WebAssembly engine's thread scaling in headless Chromium: for each
// thread count, a fresh engine worker searches a busy middlegame for a fixed
// time ("go movetime MS"); printed per count: the depth reached and the
// node rate (nodes and ms of its last line with both).
//   node test/chromium_threads.mjs http://127.0.0.1:8080/ [--threads 1,4] [--ms 3000]
//     [--resident] [--nnue] [--chromium /usr/bin/chromium]
// With --nnue the engine evaluates with its built-in network ("Use NNUE").
// With --resident the table's pages are all in memory before the timed
// search (a depth-1 search, then Clear Hash writes the whole table), as the
// native engine's background pre-fault leaves them; without it the search
// pays for every first touch, as the page's first search does.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromiumPath, launchChromium } from './chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const url = process.argv[2];
const counts = option('--threads', '1,4').split(',').map(Number);
const ms = Number(option('--ms', '3000'));
const resident = process.argv.includes('--resident');
const nnue = process.argv.includes('--nnue');
const FEN = 'r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1';

const { browser, close } = await launchChromium(chromiumPath());
try {
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  await page.addScriptTag({ content: readFileSync(join(here, '..', '..', 'src', 'platform', 'input_ring.js'), 'utf8') });
  for (const threads of counts) {
    const result = await page.evaluate((threads, ms, fen, resident, nnue) => new Promise((resolve, reject) => {
      const ring = ZentrikInputRing.create();
      const writer = ZentrikInputRing.writer(ZentrikInputRing.views(ring));
      const send = (text) => writer.push(new TextEncoder().encode(text + '\n'));
      const worker = new Worker('engine-worker.js');
      let last = null;
      let warming = resident;
      let timed = false;
      worker.onmessage = (event) => {
        const { type, line } = event.data;
        if (type === 'abort') reject(new Error(event.data.what));
        if (type !== 'out') return;
        if (line.startsWith('bestmove') && warming) {
          warming = false;
          send('setoption name Clear Hash');
          send('isready');
        } else if (line === 'readyok' && !warming) {
          timed = true;
          send(`position fen ${fen}`);
          send(`go movetime ${ms}`);
        }
        if (/ depth \d+/.test(line) && / nodes \d+/.test(line) && / time \d+/.test(line)) last = line;
        if (!timed) return;
        if (line.startsWith('bestmove')) {
          worker.terminate();
          resolve(last);
        }
      };
      worker.onerror = (event) => reject(new Error(event.message));
      worker.postMessage({ ring, args: [] });
      send('uci');
      send(`setoption name Threads value ${threads}`);
      if (nnue) send('setoption name Use NNUE value true');
      if (resident) send('go depth 1');
      else send('isready');
    }), threads, ms, FEN, resident, nnue);
    const depth = Number(/ depth (\d+)/.exec(result)[1]);
    const nodes = Number(/ nodes (\d+)/.exec(result)[1]);
    const time = Number(/ time (\d+)/.exec(result)[1]);
    console.log(`threads ${threads}: depth ${depth}, ${nodes} nodes in ${time} ms, ${Math.round((nodes * 1000) / time)} nps`);
  }
} finally {
  await close();
}
