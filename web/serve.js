// Serves a folder as a static host does, on 127.0.0.1 only:
//   node web/serve.js FOLDER PORT
// Files only (no listing, nothing outside the folder), each with its type.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const [folder, port] = [path.resolve(process.argv[2] || '.'), Number(process.argv[3] ?? 8080)];
const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json', '.txt': 'text/plain; charset=utf-8',
};

const server = http.createServer((request, response) => {
  let name;
  try {
    name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(folder, path.normalize(name));
  if (!file.startsWith(folder + path.sep) || request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(404).end();
    return;
  }
  fs.readFile(file, (error, data) => {
    if (error) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache' });
    response.end(request.method === 'HEAD' ? undefined : data);
  });
});
// Port 0 takes a free one; the line printed names the one taken.
server.listen(port, '127.0.0.1', () => console.log(`http://127.0.0.1:${server.address().port}/`));
