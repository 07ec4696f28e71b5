// Keeps the site's own files so that the page loads and runs with no
// network after one visit. Each request is answered from the cache at once
// when it holds the file, and the file is checked again behind it for the
// next visit; nothing but the site's own files is ever requested.
//
// The first visit downloads each file once. The page has just loaded every
// file when this worker installs, so the worker's own requests for them go
// through the browser's HTTP cache: a host that lets files be kept takes
// them from there unasked, and one that wants each use checked (no-cache)
// answers the check with 304 and no bytes, from the validators (ETag,
// Last-Modified) every static host sends. The page itself is kept once, as
// the folder ('./'), and answers a navigation to index.html as well.
'use strict';

const kCache = 'torvanel-site';
const kFiles = ['./', 'page.css', 'page.js', 'torvanel.js', 'torvanel.wasm', 'xterm.js',
  'xterm.css', 'addon-fit.js', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

const kPage = new URL('./', self.location).href;
const kPageFile = new URL('index.html', self.location).href;

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const address = new URL(request.url);
  if (request.method !== 'GET' || address.origin !== self.location.origin) return;
  // The page under either of its names is the one kept as the folder.
  const key = address.origin + address.pathname === kPageFile ? kPage : request;
  event.respondWith(caches.open(kCache).then(async (cache) => {
    const kept = await cache.match(key, { ignoreSearch: true });
    const fresh = fetch(request).then((response) => {
      if (response.ok) cache.put(key, response.clone());
      return response;
    });
    if (kept) {
      fresh.catch(() => {});
      return kept;
    }
    return fresh;
  }));
});
