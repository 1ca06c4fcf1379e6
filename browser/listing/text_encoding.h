// A fetched page, the catalogue site's UTF-8, to the program's GBK text: in
// one pass of the code-page layer, with the result of the two steps through
// UTF-16.
#pragma once

#include "platform/codepage.h"
#include "platform/text.h"

namespace listing {

using platform::Bytes;
using platform::Text;

// A fetched page's body to text: UTF-8 to GBK as the way through UTF-16
// gives, composing base characters with their non-spacing marks where GBK
// has the precomposed character; characters GBK lacks become "?". The text
// ends at the first NUL.
[[nodiscard]] Text utf8ToGbkText(const Bytes& utf8);

}  // namespace listing
