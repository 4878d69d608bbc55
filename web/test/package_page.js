// A page bundled the way a web developer bundles one with the npm package:
// `import zentrik from "zentrik"`, then the handshake and a short search.
// The browser test serves it and reads window.packageResult.
import zentrik from 'zentrik';

const lines = [];
window.packageResult = { lines, done: false, error: null };
zentrik()
  .then((engine) => {
    engine.addMessageListener((line) => {
      lines.push(line);
      if (line === 'uciok') engine.postMessage('isready');
      if (line === 'readyok') {
        engine.postMessage('position startpos moves e2e4');
        engine.postMessage('go depth 8');
      }
      if (line.startsWith('bestmove')) {
        window.packageResult.done = true;
        engine.terminate();
      }
    });
    engine.postMessage('uci');
  })
  .catch((error) => {
    window.packageResult.error = String(error && error.message);
  });
