// GBK texts cross into Qt and back through the code-page layer.
#pragma once

#include "platform/text.h"

#include <QString>

namespace exui {

using platform::Text;
using namespace platform::literals;

[[nodiscard]] QString qstr(const Text& gbk);
[[nodiscard]] Text gbk(const QString& string);

}  // namespace exui
