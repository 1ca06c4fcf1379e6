// GBK texts cross into Qt and back through the code-page layer.
#pragma once

#include "platform/text.h"

#include <QString>

namespace exui {

[[nodiscard]] QString qstr(const platform::Text& gbk);
[[nodiscard]] platform::Text gbk(const QString& string);

// A QString from a UTF-8 literal of the program's sources (object names).
[[nodiscard]] inline QString u8(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace exui
