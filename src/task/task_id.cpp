#include "task/task_id.h"

#include <uuid/uuid.h>

namespace task {

std::string newTaskID() {
  uuid_t raw;
  uuid_generate_random(raw);
  char text[37];
  uuid_unparse_lower(raw, text);
  return std::string(text, 36);
}

}  // namespace task
