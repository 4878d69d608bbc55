// A user's first script with the npm package, run by scripts/web_check.sh in
// a fresh project where the packed tarball was installed: the handshake, a
// "go depth 10" with options passed at the start, and "quit", then an engine terminated with much input still
// queued. Prints the lines that matter; exits 1 on a fault (or hangs until
// the 120 s timeout fails it).
import zentrik from 'zentrik';

const fail = (text) => {
  console.log(`FAIL ${text}`);
  process.exit(1);
};
setTimeout(() => fail('no answer within 120 s'), 120000).unref();

// Options passed through at the start: two lines from MultiPV 2, and the
// evaluation switch, which an engine without it ignores.
const engine = await zentrik({ uciOptions: { MultiPV: 2, 'Use NNUE': false } });
const lines = [];
const waiters = [];
engine.addMessageListener((line) => {
  lines.push(line);
  for (const w of waiters.splice(0)) if (!w(line)) waiters.push(w);
});
const next = (match) => new Promise((resolve) => {
  const found = lines.find(match);
  if (found) resolve(found);
  else waiters.push((line) => match(line) && (resolve(line), true));
});

engine.postMessage('uci');
console.log(await next((l) => l.startsWith('id name')));
await next((l) => l === 'uciok');
engine.postMessage('isready');
await next((l) => l === 'readyok');
console.log('uciok, readyok');
const started = Date.now();
engine.postMessage('position startpos');
engine.postMessage('go depth 10');
const best = await next((l) => l.startsWith('bestmove'));
const depth10 = lines.find((l) => / depth 10 /.test(l));
if (!depth10) fail('no "depth 10" line before bestmove');
if (!lines.some((l) => / multipv 2 /.test(l))) fail('no second line: uciOptions did not set MultiPV');
console.log(depth10.replace(/\s+/g, ' ').trim());
console.log(`${best.trim()} after ${Date.now() - started} ms`);
if (!/^bestmove [a-h][1-8][a-h][1-8]/.test(best)) fail(`the answer is ${best}`);
engine.postMessage('quit');

// A second engine terminated with more input queued than its ring holds:
// what is queued is dropped with it, nothing keeps retrying.
const other = await zentrik();
for (let i = 0; i < 20000; ++i) other.postMessage('isready');
other.terminate();
// Both engines are gone: the process exits by itself.
