#pragma once

#include <string>

#include "base/result.h"

namespace task {

// The prefix of every run's work folder; the start-up sweep looks for it too.
inline constexpr char kWorkDirPrefix[] = "morvalen-";

// Creates a new, empty folder "morvalen-<random decimal>" inside parent,
// readable by the user alone. A name that exists already is never reused:
// another is drawn.
base::Result<std::string> makeWorkDir(const std::string& parent);

}  // namespace task
