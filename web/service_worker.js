// Keeps the page's files so that, once opened, it opens and plays without a network. Each build that
// changes a file stamps a new version here (web/finish_page.py): the browser then installs this worker
// anew, which keeps the new files and lets the old ones go.
const version = '@VERSION@';
const files = @FILES@;
const kept = 'quickfive-' + version;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(kept)
      .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'reload' }))))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('quickfive-') && n !== kept).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

// The network first, asked to revalidate: a page that reaches its server gets the build it serves now,
// never one kept earlier; the kept files only when there is no answer.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request, { cache: 'no-cache' }).catch(() =>
      caches.open(kept).then((cache) => cache.match(request, { ignoreSearch: true })).then((r) => r || Response.error()),
    ),
  );
});
