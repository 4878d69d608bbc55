// "zentrik bench" in headless Chromium: the engine's worker, started from
// the served page with the argument "bench", prints the node bench as under
// Node; the last line, "<nodes> nodes <rate> nps", is printed here.
//   node test/chromium_bench.mjs http://127.0.0.1:8080/ [--chromium /usr/bin/chromium]
// ZENTRIK_BENCH_ARGS (default "bench") gives the worker other arguments, such
// as "bench 8 nnue" for the bench with the built-in network.
import { chromiumPath, launchChromium } from './chromium.mjs';

const url = process.argv[2];
const args = (process.env.ZENTRIK_BENCH_ARGS || 'bench').split(/\s+/).filter(Boolean);
const { browser, close } = await launchChromium(chromiumPath());
try {
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  const last = await page.evaluate((args) => new Promise((resolve, reject) => {
    const worker = new Worker('engine-worker.js');
    worker.onmessage = (event) => {
      const { type, line } = event.data;
      if (type === 'out' && / nodes \d+ nps$/.test(line)) resolve(line);
      if (type === 'abort') reject(new Error(event.data.what));
    };
    worker.onerror = (event) => reject(new Error(event.message));
    worker.postMessage({ ring: new SharedArrayBuffer(16 + (1 << 16)), args });
  }), args);
  console.log(last);
} finally {
  await close();
}
