#pragma once

#include "base/error.h"

struct archive;

namespace zipper {

// The ZIP writer's own report of its last failure.
base::Error WriterError(struct archive* writer);

}  // namespace zipper
