// "zentrik bench" in headless Chromium: the engine's worker, started from
// the served page with the argument "bench", prints the node bench as under
// Node; the last line, "<nodes> nodes <rate> nps", is printed here.
//   node test/chromium_bench.mjs http://127.0.0.1:8080/ [--chromium /usr/bin/chromium]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';

const url = process.argv[2];
const chromiumArg = process.argv.indexOf('--chromium');
const chromium = chromiumArg > 0 ? process.argv[chromiumArg + 1] : process.env.CHROMIUM || '/usr/bin/chromium';
const profile = mkdtempSync(join(tmpdir(), 'zentrik-chromium-'));
const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
              '--disable-gpu', '--disable-quic'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
try {
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  const last = await page.evaluate(() => new Promise((resolve, reject) => {
    const worker = new Worker('engine-worker.js');
    worker.onmessage = (event) => {
      const { type, line } = event.data;
      if (type === 'out' && / nodes \d+ nps$/.test(line)) resolve(line);
      if (type === 'abort') reject(new Error(event.data.what));
    };
    worker.onerror = (event) => reject(new Error(event.message));
    worker.postMessage({ ring: new SharedArrayBuffer(16 + (1 << 16)), args: ['bench'] });
  }));
  console.log(last);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
