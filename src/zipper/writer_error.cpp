/*
 * Builds an error from the writer's message, or from its errno code when that message is null or
 * empty.
 */
#include "zipper/writer_error.h"

#include <archive.h>

#include <string>

#include "base/strings.h"

namespace zipper {

base::Error WriterError(struct archive* writer) {
  const char* text = archive_error_string(writer);
  if (text != nullptr && *text != '\0') return base::Error(text);
  return base::Error(base::Sprintf("zip writer failed (code %d)", archive_errno(writer)));
}

}  // namespace zipper
