#pragma once

#include <QString>
#include <cstddef>
#include <span>
#include <string_view>

#include "base/result.h"

namespace ui {

// A named block of bytes compiled into the program.
struct FontResource {
  std::string_view name;
  std::span<const std::byte> content;
};

// Source Han Sans SC Medium, the one font of every text. Built on first use
// from the bytes the program holds; the bytes are referred to, never copied.
const FontResource& fontResource();

// Registers fontResource with Qt's font database, once per process, and gives
// its family name. Needs the application object; later calls give the family
// of the first successful registration.
base::Result<QString> registerFontResource();

}  // namespace ui
