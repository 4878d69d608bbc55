// Builds the page into ../build/web/site: the bundled script and styles,
// index.html, the engine's worker and the WebAssembly engine itself
// (../build/wasm, built first by "emcmake cmake --preset wasm"), the opening
// names (openings.json, made from the eco.pgn of Debian's pgn-extract, or
// the file $ZENTRIK_ECO_PGN names), the web manifest with its icons, and
// the service worker that keeps all of it for offline use.
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

import { openingTable } from './src/openings.js';

const here = dirname(fileURLToPath(import.meta.url));
const site = join(here, '..', 'build', 'web', 'site');
const wasm = join(here, '..', 'build', 'wasm');
const ecoPgn = process.env.ZENTRIK_ECO_PGN || '/usr/share/pgn-extract/eco.pgn';

const fail = (text) => {
  console.error(text);
  process.exit(1);
};

mkdirSync(site, { recursive: true });
await build({
  entryPoints: { app: join(here, 'src', 'main.js') },
  bundle: true,
  minify: true,
  sourcemap: true,
  format: 'iife',
  target: ['chrome100', 'firefox100', 'safari15'],
  outdir: site,
  logLevel: 'warning',
});
copyFileSync(join(here, 'index.html'), join(site, 'index.html'));
for (const file of ['engine-worker.js', 'manifest.webmanifest', 'icon.svg']) copyFileSync(join(here, 'public', file), join(site, file));
for (const file of ['zentrik.js', 'zentrik.wasm', 'zentrik.worker.js']) {
  const from = join(wasm, file);
  if (!existsSync(from)) fail(`missing ${from}: build the engine first (emcmake cmake --preset wasm && cmake --build --preset wasm)`);
  copyFileSync(from, join(site, file));
}

if (!existsSync(ecoPgn)) fail(`missing ${ecoPgn}, the opening names: apt-get install pgn-extract (or set ZENTRIK_ECO_PGN)`);
const openings = openingTable(readFileSync(ecoPgn, 'utf8'));
writeFileSync(join(site, 'openings.json'), JSON.stringify(openings));

// The icons as PNG: a board of eight by eight squares in the page's colours.
function boardPng(size) {
  const crc = (bytes) => {
    let c = ~0;
    for (const b of bytes) {
      c ^= b;
      for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const rows = [];
  for (let y = 0; y < size; ++y) {
    const row = Buffer.alloc(1 + 3 * size);
    for (let x = 0; x < size; ++x) {
      const light = (Math.floor((8 * x) / size) + Math.floor((8 * y) / size)) % 2 === 0;
      row.set(light ? [0xf0, 0xd9, 0xb5] : [0xb5, 0x88, 0x63], 1 + 3 * x);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}
for (const size of [192, 512]) writeFileSync(join(site, `icon-${size}.png`), boardPng(size));

// The service worker, with the files it keeps and a version that changes
// with any of them.
const cached = ['./', 'index.html', 'app.js', 'app.css', 'engine-worker.js', 'zentrik.js', 'zentrik.wasm', 'zentrik.worker.js',
                'openings.json', 'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png'];
const hash = createHash('sha256');
for (const file of cached.slice(1)) hash.update(readFileSync(join(site, file)));
const worker = readFileSync(join(here, 'public', 'sw.js'), 'utf8')
  .replace('__VERSION__', hash.digest('hex').slice(0, 16))
  .replace('__FILES__', JSON.stringify(cached));
writeFileSync(join(site, 'sw.js'), worker);
console.log(`page built in ${site} (${Object.keys(openings).length} named openings)`);
