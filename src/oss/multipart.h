#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "oss/bucket.h"

namespace oss {

// The CompleteMultipartUpload document for the parts, in the order given:
// an XML declaration line, then one line of <Part> elements.
std::string CompleteMultipartBody(const std::vector<UploadedPart>& parts);

// Reads the UploadId of an InitiateMultipartUploadResult.
base::Result<std::string> ParseInitiateResult(const std::string& xml);

// One page of a ListPartsResult.
struct ListPartsPage {
  std::vector<UploadedPart> parts;
  bool truncated = false;
  int nextMarker = 0;
};
base::Result<ListPartsPage> ParseListPartsResult(const std::string& xml);

}  // namespace oss
