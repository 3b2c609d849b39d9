#!/usr/bin/env python3
"""Finishes the page in FOLDER: stamps the service worker with a version made from the page's files
(a new build that changes any of them replaces the copies browsers keep) and writes each file's .gz and
.br beside it, for a server that sends them as they are.
Usage: finish_page.py FOLDER WORKER_TEMPLATE"""
import gzip
import hashlib
import json
import os
import subprocess
import sys

# What the page loads; the worker keeps them all.
PAGE = ['quickfive.html', 'quickfive.js', 'quickfive.wasm', 'quickfive.data', 'quickfive.webmanifest',
        'icon-192.png', 'icon-512.png']
WORKER = 'quickfive-sw.js'
# Already compressed: nothing to gain.
AS_THEY_ARE = ('.png',)


def stamp_worker(folder, template):
    digest = hashlib.sha256()
    for name in PAGE:
        with open(os.path.join(folder, name), 'rb') as f:
            digest.update(name.encode() + b'\0' + hashlib.sha256(f.read()).digest())
    with open(template, encoding='utf-8') as f:
        text = f.read()
    text = text.replace('@VERSION@', digest.hexdigest()[:16]).replace('@FILES@', json.dumps(PAGE))
    with open(os.path.join(folder, WORKER), 'w', encoding='utf-8') as f:
        f.write(text)


def compress(path):
    with open(path, 'rb') as f:
        data = f.read()
    with open(path + '.gz', 'wb') as out:
        out.write(gzip.compress(data, compresslevel=9, mtime=0))
    subprocess.run(['brotli', '--force', '--quality=11', '--output=' + path + '.br', path], check=True)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, template = sys.argv[1], sys.argv[2]
    stamp_worker(folder, template)
    for name in PAGE + [WORKER]:
        if not name.endswith(AS_THEY_ARE):
            compress(os.path.join(folder, name))


if __name__ == '__main__':
    main()
