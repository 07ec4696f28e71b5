// The calls between the program and the JavaScript it runs in, one place for
// all of them. On a web page the page's script offers a terminal (xterm.js),
// its keys and a paper strip; under node there is no page, and the standard
// streams are node's file descriptors 0 and 1.
//
// The page's side is an object `Module.torvanelPage` with:
//   write(bytes)            the presenter's bytes (a Uint8Array) to the terminal
//   waitForInput(ms)        a promise: resolves true when typed bytes or a
//                           resize are there, false after `ms` (-1: never)
//   takeInput(limit)        the typed bytes so far (a Uint8Array, at most
//                           `limit` of them), taken from the page's queue
//   discardInput()          drops every typed byte not yet taken
//   rows(), columns()       the terminal's size now
//   takeResized()           whether the size changed since the last call
//   print(bytes)            bytes of the printed line to the paper strip
//   ended()                 the program has ended
#pragma once

#include <cstddef>
#include <string_view>

namespace torvanel::host {

// Whether the program runs on a page (with a terminal) rather than under node.
bool onPage();

// ---- the page ----
void pageWrite(std::string_view bytes);
// Waits without blocking the page: the program is suspended (Asyncify) and
// the page's event loop runs until input, a resize or the time-out.
// `timeoutMs` < 0 waits for ever. True when input or a resize came.
bool pageWaitForInput(int timeoutMs);
// Copies at most `size` typed bytes into `buffer`; how many.
std::size_t pageTakeInput(char* buffer, std::size_t size);
void pageDiscardInput();
int pageRows();
int pageColumns();
bool pageTakeResized();
void pagePrint(std::string_view bytes);
void pageEnded();
// Suspends the program for `ms` while the page goes on.
void pagePause(int ms);

// ---- node ----
// Reads at most `size` bytes of standard input; how many, 0 at its end or
// on an error. A non-blocking input with nothing there is waited on.
std::size_t nodeRead(char* buffer, std::size_t size);
// Writes a first piece of `bytes` (not empty) to standard output; its
// length, 0 when the write failed (a closed pipe). A non-blocking output
// that is full is waited on.
std::size_t nodeWriteSome(std::string_view bytes);

}  // namespace torvanel::host
