/*
 * Produces task identifiers as random UUID text in lower case, through the Windows RPC calls or
 * libuuid, depending on the platform.
 */
#include "task/task_id.h"

#ifdef _WIN32
#include <rpc.h>
#else
#include <uuid/uuid.h>
#endif

#include "base/strings.h"

namespace task {

#ifdef _WIN32
std::string newTaskID() {
  // UuidCreate draws a random (version 4) UUID.
  UUID raw;
  UuidCreate(&raw);
  RPC_CSTR text = nullptr;
  if (UuidToStringA(&raw, &text) != RPC_S_OK || text == nullptr) return {};
  std::string id = base::AsciiLower(reinterpret_cast<const char*>(text));
  RpcStringFreeA(&text);
  return id;
}
#else
std::string newTaskID() {
  uuid_t raw;
  uuid_generate_random(raw);
  // 36 characters plus the terminating NUL that uuid_unparse_lower writes.
  char text[37];
  uuid_unparse_lower(raw, text);
  return std::string(text, 36);
}
#endif

}  // namespace task
