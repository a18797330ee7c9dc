// The page's service worker: it keeps a copy of the page's files, so that
// the page loads, and converts, with its server gone. Each file comes from
// the server while there is one (and its copy is brought up to date), so
// that the page's script and its module always come from the same build;
// only when the server cannot be reached is the copy served.
const CACHE = 'lzwconv-site';
const FILES = ['./', 'index.html', 'style.css', 'lzwconv.js', 'lzwconv.wasm', 'lzwconv.ico'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

async function fromServerOrCopy(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    const copy = await cache.match(request, { ignoreSearch: true });
    if (copy) return copy;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fromServerOrCopy(request));
});
