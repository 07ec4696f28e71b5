// Room to say that memory ran out.
//
// Reporting an exhausted memory needs a little memory itself: the exception
// that carries the failure is allocated, and so are the report's text and
// what closing the printer takes. A block is set aside at start; the first
// allocation that fails gives it back just before the failure is thrown, so
// the throw and the report that follows find room.
#pragma once

namespace torvanel {

// Sets the block aside and takes over the failure of `new` for it. False
// when not even the block could be had: the caller reports at once, without
// throwing.
bool setAsideMemoryReserve();

}  // namespace torvanel
