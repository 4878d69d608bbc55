#!/usr/bin/env python3
"""Serves the built page (build/web/site) on http://127.0.0.1:8080/ with the
two headers that make it cross-origin isolated, without which browsers give
it no SharedArrayBuffer and the engine cannot read its input.

  serve_web.py [--port 8080] [--root build/web/site] [--no-isolation]

--no-isolation leaves the headers out (to see the page's message for a
browser that cannot run the engine).
"""
import argparse
import functools
import http.server
import os

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--port", type=int, default=8080)
parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", "build", "web", "site"))
parser.add_argument("--no-isolation", action="store_true")
args = parser.parse_args()


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".map": "application/json"}

    def end_headers(self):
        if not args.no_isolation:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *values):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                         functools.partial(Handler, directory=os.path.abspath(args.root)))
print("serving %s on http://127.0.0.1:%d/%s" % (os.path.abspath(args.root), args.port,
                                                 " (not cross-origin isolated)" if args.no_isolation else ""),
      flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
