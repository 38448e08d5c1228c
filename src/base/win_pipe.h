#pragma once

// Reading a pipe on Windows to its end.
#ifdef _WIN32
#include <string>

namespace base::win {

// Appends everything read from pipe (a HANDLE opened for synchronous reads)
// to out until a read fails: the pipe has ended once every writer has closed
// it. A read of zero bytes is a writer's empty write (on a message pipe, an
// empty message), not the end.
void ReadPipeToEnd(void* pipe, std::string& out);

}  // namespace base::win
#endif
