#!/usr/bin/env python3
"""Serves the web build as the page wants it: a file's .br or .gz from beside it when the browser takes
that encoding (web/finish_page.py writes them), with the file's own type, and every answer revalidated so
that a new build is seen at the next load.
Usage: serve.py [--bind ADDRESS] [--directory FOLDER] [PORT]   (127.0.0.1, the current folder, 8000)"""
import argparse
import functools
import http.server
import os

ENCODINGS = [('br', '.br'), ('gzip', '.gz')]  # the smaller first


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        '.wasm': 'application/wasm',
        '.webmanifest': 'application/manifest+json',
        '.js': 'text/javascript',
        '.data': 'application/octet-stream',
    }

    def end_headers(self):
        self.send_header('Cache-Control', 'no-cache')
        self.send_header('Vary', 'Accept-Encoding')
        super().end_headers()

    def accepted(self):
        offered = self.headers.get('Accept-Encoding', '')
        return {part.split(';')[0].strip() for part in offered.split(',')}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isfile(path):
            accepted = self.accepted()
            for encoding, suffix in ENCODINGS:
                if encoding in accepted and os.path.isfile(path + suffix):
                    return self.send_encoded(path, path + suffix, encoding)
        return super().send_head()

    def send_encoded(self, path, encoded, encoding):
        f = open(encoded, 'rb')
        try:
            size = os.fstat(f.fileno()).st_size
            self.send_response(200)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Content-Encoding', encoding)
            self.send_header('Content-Length', str(size))
            self.send_header('Last-Modified', self.date_time_string(int(os.stat(path).st_mtime)))
            self.end_headers()
            return f
        except Exception:
            f.close()
            raise


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--bind', default='127.0.0.1')
    parser.add_argument('--directory', default=os.getcwd())
    parser.add_argument('port', nargs='?', type=int, default=8000)
    args = parser.parse_args()
    handler = functools.partial(PageHandler, directory=args.directory)
    with http.server.ThreadingHTTPServer((args.bind, args.port), handler) as server:
        host, port = server.server_address[:2]
        print(f'Serving HTTP on {host} port {port} (http://{host}:{port}/)', flush=True)
        server.serve_forever()


if __name__ == '__main__':
    main()
