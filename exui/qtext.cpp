/*
 * Converts between GBK text and Qt's UTF-16 strings.
 */
#include "exui/qtext.h"

#include "platform/codepage.h"

namespace exui {

QString qstr(const Text& gbk) {
    const std::u16string units = platform::gbkToUtf16(gbk);
    // QString copies the units, so the local buffer may end with this function.
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

Text gbk(const QString& string) {
    return platform::utf16ToGbk(std::u16string_view(
        reinterpret_cast<const char16_t*>(string.utf16()), static_cast<size_t>(string.size())));
}

}  // namespace exui
