#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace task {

// The OSS object key for a video's archive: the template with "{prefix}",
// "{date}" (local YYYY-MM-DD), "{name}" (the cleaned video name) and
// "{timestamp}" (Unix seconds) replaced in one left-to-right pass. An empty
// template means "{prefix}/{name}.zip". The clock is read once per call.
std::string renderKey(std::string_view tmpl, std::string_view prefix, std::string_view name);

// The same with the clock reading given, so that dates can be checked.
std::string renderKeyAt(std::string_view tmpl, std::string_view prefix, std::string_view name,
                        std::chrono::system_clock::time_point now);

// The name reduced to its ASCII digits and its "x"/"X" (written "X"); may be
// empty. Walks UTF-8 code points; bytes that are no valid UTF-8 are dropped.
std::string sanitizeKeyName(std::string_view name);

// The name with each of "/", "\", " ", "?", "#" and "%" replaced by "_".
std::string sanitize(std::string_view name);

}  // namespace task
