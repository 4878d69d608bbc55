// Run by "npm pack" (and "npm publish") before the tarball is written:
// builds the WebAssembly engine (../../build/wasm, with Emscripten) and
// copies what the package ships into dist/. The package's version must be
// the engine's own (project() in CMakeLists.txt).
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const wasm = join(root, 'build', 'wasm');
const dist = join(here, 'dist');

const source = readFileSync(join(root, 'CMakeLists.txt'), 'utf8');
const engineVersion = /project\(zentrik VERSION ([0-9.]+)/.exec(source)[1];
const { version } = JSON.parse(readFileSync(join(here, 'package.json'), 'utf8'));
if (version !== engineVersion) {
  console.error(`package.json has version ${version}, the engine is ${engineVersion}: set "version": "${engineVersion}"`);
  process.exit(1);
}

const run = (command, args) => execFileSync(command, args, { cwd: root, stdio: 'inherit',
  env: { ...process.env, NODE_PATH: ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(':') } });
const jobs = process.env.ZENTRIK_JOBS || '4';
if (!existsSync(join(wasm, 'build.ninja')) && !existsSync(join(wasm, 'Makefile'))) run('emcmake', ['cmake', '--preset', 'wasm']);
run('cmake', ['--build', '--preset', 'wasm', '-j', jobs]);

mkdirSync(dist, { recursive: true });
const files = [
  [join(wasm, 'zentrik.js'), 'zentrik.js'],
  [join(wasm, 'zentrik.wasm'), 'zentrik.wasm'],
  // The script of each engine thread's worker.
  [join(wasm, 'zentrik.worker.js'), 'zentrik.worker.js'],
  [join(root, 'src', 'platform', 'input_ring.js'), 'input_ring.cjs'],
  [join(root, 'web', 'public', 'engine-worker.js'), 'engine-worker.js'],
  [join(here, 'src', 'node-worker.cjs'), 'node-worker.cjs'],
  // The license's text travels with the code it covers.
  [join(root, 'COPYING'), 'COPYING'],
];
for (const [from, to] of files) copyFileSync(from, join(dist, to));
// Emscripten's scripts are CommonJS, which Node's threads load by their path.
writeFileSync(join(dist, 'package.json'), '{ "type": "commonjs" }\n');
console.log(`zentrik ${version}: dist/ ready`);
