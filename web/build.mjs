// Builds the page into ../build/web/site: the bundled script and styles,
// index.html, the engine's worker and the WebAssembly engine itself
// (../build/wasm, built first by "emcmake cmake --preset wasm").
import { build } from 'esbuild';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const site = join(here, '..', 'build', 'web', 'site');
const wasm = join(here, '..', 'build', 'wasm');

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
copyFileSync(join(here, 'public', 'engine-worker.js'), join(site, 'engine-worker.js'));
for (const file of ['zentrik.js', 'zentrik.wasm', 'zentrik.worker.js']) {
  const from = join(wasm, file);
  if (!existsSync(from)) {
    console.error(`missing ${from}: build the engine first (emcmake cmake --preset wasm && cmake --build --preset wasm)`);
    process.exit(1);
  }
  copyFileSync(from, join(site, file));
}
console.log(`page built in ${site}`);
