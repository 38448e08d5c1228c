#pragma once

#include <cstddef>
#include <span>

namespace base {

// Bytes compiled into the program with brisquel_embed() (cmake/Embed.cmake).
// Declare one with BRISQUEL_DECLARE_RESOURCE(symbol) at namespace scope and
// read it with BRISQUEL_RESOURCE(symbol).
#ifdef _WIN32
// On Windows the file is an RCDATA resource named after the symbol.
std::span<const std::byte> LoadWindowsResource(const wchar_t* name);
#define BRISQUEL_DECLARE_RESOURCE(sym)
#define BRISQUEL_RESOURCE(sym) ::base::LoadWindowsResource(L## #sym)
#else
#define BRISQUEL_DECLARE_RESOURCE(sym)                         \
  extern "C" const unsigned char brisquel_res_##sym##_begin[]; \
  extern "C" const unsigned char brisquel_res_##sym##_end[];
#define BRISQUEL_RESOURCE(sym)                                        \
  std::span<const std::byte>(                                         \
      reinterpret_cast<const std::byte*>(brisquel_res_##sym##_begin), \
      static_cast<std::size_t>(brisquel_res_##sym##_end - brisquel_res_##sym##_begin))
#endif

}  // namespace base
