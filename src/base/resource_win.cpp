/*
 * Looks up an RCDATA resource in the running module by name and returns its bytes, or an empty
 * span when it is missing.
 */
#ifdef _WIN32
#include <windows.h>

#include "base/resource.h"

namespace base {

std::span<const std::byte> LoadWindowsResource(const wchar_t* name) {
  HRSRC info = FindResourceW(nullptr, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return {};
  HGLOBAL handle = LoadResource(nullptr, info);
  if (!handle) return {};
  const void* data = LockResource(handle);
  DWORD size = SizeofResource(nullptr, info);
  // Resource memory lives as long as the module.
  return {static_cast<const std::byte*>(data), static_cast<std::size_t>(size)};
}

}  // namespace base
#endif
