#!/usr/bin/env python3
"""Serves the page's folder on 127.0.0.1 and prints its address.

serve.py SITE [PORT] [--quiet] [--not-isolated]: PORT 0 (the default) takes
any free port. The first line on standard output is the address; --quiet
keeps the requests out of the log. The page is served cross-origin isolated
(its Workers then read ahead through shared memory) unless --not-isolated,
as a plain static server serves it.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
    }
    quiet = False
    isolated = True

    def end_headers(self):
        # Cross-origin isolated, so that the page's Workers can share memory.
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        if not self.quiet:
            super().log_message(format, *args)


def main(argv):
    options = {"--quiet", "--not-isolated"}
    args = [a for a in argv if a not in options]
    if len(args) not in (1, 2):
        print("usage: serve.py SITE [PORT] [--quiet] [--not-isolated]", file=sys.stderr)
        return 2
    Handler.quiet = "--quiet" in argv
    Handler.isolated = "--not-isolated" not in argv
    site = args[0]
    port = int(args[1]) if len(args) == 2 else 0
    handler = functools.partial(Handler, directory=site)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
