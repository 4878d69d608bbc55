// The page's service worker: it keeps the page, its engine (script,
// WebAssembly, workers) and the opening names in a cache of this build, and
// answers every request for them from there, so that after the first visit
// the page loads and plays with no network. A new build (a new version
// below, written by the build) brings a new cache and drops the old one.
const VERSION = '__VERSION__';
const FILES = __FILES__;
const CACHE = `zentrik-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((key) => key.startsWith('zentrik-') && key !== CACHE).map((key) => caches.delete(key))))
    .then(() => self.clients.claim()));
});

// The cached copy (the page itself whatever its query), else the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const root = new URL('./', self.registration.scope);
  const isPage = url.pathname === root.pathname || url.pathname === `${root.pathname}index.html`;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(isPage ? root.href : request, { ignoreSearch: isPage });
    return hit || fetch(request);
  })());
});
