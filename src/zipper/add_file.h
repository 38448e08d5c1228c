#pragma once

#include <string>

#include "base/result.h"

struct archive;

namespace zipper {

// Streams the file at path into a new stored entry called entryName ("\"
// becomes "/"), with the file's size, modification time and mode. The file is
// read in chunks, never whole.
base::Status addFile(struct archive* writer, const std::string& path, const std::string& entryName);

}  // namespace zipper
