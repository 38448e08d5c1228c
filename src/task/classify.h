#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace task {

// Turn the error of a failed step into the fixed Chinese message that the task
// stores and the window shows. The error's whole text (wrapped causes, quoted
// paths and keys included) is searched case-sensitively; the first matching
// row of the step's table decides. Raw library texts never reach the user,
// with one exception: an unexpected credentials-service status is quoted.

// Errors of frame extraction (FFmpeg installation, probing, sampling).
std::string classifyExtractErr(const std::optional<base::Error>& err);
// Errors of the credentials request.
std::string classifySTSErr(const std::optional<base::Error>& err);
// Errors of the OSS upload.
std::string classifyUploadErr(const std::optional<base::Error>& err);

}  // namespace task
