#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "httpx/client.h"

namespace httpx {

// The parts of a request address the client needs besides the address itself.
struct Target {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without brackets
  std::string addr;    // "host:port" (IPv6 hosts in brackets)
  std::string origin;  // "scheme://host:port": which idle connection fits
  // The address as error texts show it: no user information, query or
  // fragment, since those may carry credentials or signatures.
  std::string shown;
};

base::Result<Target> ParseTarget(const std::string& url);
base::Status CheckMethod(std::string_view method);
// Header names must be tokens and values free of line breaks, so that no
// header can smuggle another one in. The texts name the header, never its
// value.
base::Status CheckHeaders(const std::vector<Header>& headers);

bool EqualFoldAscii(std::string_view a, std::string_view b);

}  // namespace httpx
