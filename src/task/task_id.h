#pragma once

#include <string>

namespace task {

// A new random version-4 UUID in its 36-character lower-case form.
std::string newTaskID();

}  // namespace task
