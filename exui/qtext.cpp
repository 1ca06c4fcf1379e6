#include "exui/qtext.h"

#include "platform/codepage.h"

namespace exui {

QString qstr(const platform::Text& gbk) {
    const std::u16string units = platform::toUtf16(gbk, platform::kCodePageGbk);
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

platform::Text gbk(const QString& string) {
    return platform::fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(string.utf16()),
                            static_cast<size_t>(string.size())),
        platform::kCodePageGbk);
}

}  // namespace exui
