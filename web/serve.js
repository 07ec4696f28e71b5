// Serves a folder as a static host does, on 127.0.0.1 only:
//   node web/serve.js FOLDER PORT [log]
// Files only (no listing, nothing outside the folder), each with its type.
// Every answer is to be checked again before it is used (no-cache), and
// carries the validators a static host sends (ETag, Last-Modified), so that
// a check of a file that has not changed is answered 304 without its bytes.
// With `log`, one line per request on standard output after the first:
//   METHOD PATH STATUS BYTES
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');

const [folder, port] = [path.resolve(process.argv[2] || '.'), Number(process.argv[3] ?? 8080)];
const logging = process.argv[4] === 'log';
const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json', '.txt': 'text/plain; charset=utf-8',
};

// Whether the request's own copy (If-None-Match, or else If-Modified-Since)
// is still the file's.
function unchanged(request, tag, modified) {
  const tags = request.headers['if-none-match'];
  if (tags !== undefined) {
    return tags.split(',').some((each) => {
      const candidate = each.trim().replace(/^W\//, '');
      return candidate === tag || candidate === '*';
    });
  }
  const since = Date.parse(request.headers['if-modified-since'] ?? '');
  return !Number.isNaN(since) && Math.floor(modified / 1000) <= Math.floor(since / 1000);
}

const server = http.createServer((request, response) => {
  const answer = (status, headers = {}, body = undefined) => {
    response.writeHead(status, headers).end(body);
    if (logging) console.log(`${request.method} ${request.url} ${status} ${body ? body.length : 0}`);
  };
  let name;
  try {
    name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    answer(400);
    return;
  }
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(folder, path.normalize(name));
  if (!file.startsWith(folder + path.sep) || request.method !== 'GET' && request.method !== 'HEAD') {
    answer(404);
    return;
  }
  fs.readFile(file, (error, data) => {
    if (error) {
      answer(404);
      return;
    }
    fs.stat(file, (statError, stats) => {
      const modified = statError ? Date.now() : stats.mtimeMs;
      const tag = `"${crypto.createHash('sha256').update(data).digest('base64url').slice(0, 27)}"`;
      const headers = { 'Cache-Control': 'no-cache', ETag: tag, 'Last-Modified': new Date(modified).toUTCString() };
      if (unchanged(request, tag, modified)) {
        answer(304, headers);
        return;
      }
      headers['Content-Type'] = kTypes[path.extname(file)] || 'application/octet-stream';
      headers['Content-Length'] = data.length;
      answer(200, headers, request.method === 'HEAD' ? undefined : data);
    });
  });
});
// Port 0 takes a free one; the line printed names the one taken.
server.listen(port, '127.0.0.1', () => console.log(`http://127.0.0.1:${server.address().port}/`));
