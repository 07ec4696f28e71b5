// Keeps the site's own files so that the page loads and runs with no
// network after one visit. Each request is answered from the cache at once
// when it holds the file, and the file is fetched again behind it for the
// next visit; nothing but the site's own files is ever requested.
'use strict';

const kCache = 'torvanel-site';
const kFiles = ['./', 'index.html', 'page.css', 'page.js', 'torvanel.js', 'torvanel.wasm', 'xterm.js',
  'xterm.css', 'addon-fit.js', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache).then(async (cache) => {
    const kept = await cache.match(request, { ignoreSearch: true });
    const fresh = fetch(request).then((response) => {
      if (response.ok) cache.put(request, response.clone());
      return response;
    });
    if (kept) {
      fresh.catch(() => {});
      return kept;
    }
    return fresh;
  }));
});
