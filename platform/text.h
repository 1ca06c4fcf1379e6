// The two value types that every layer of Quorvel passes around.
#pragma once

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform {

// A counted buffer of bytes: HTTP bodies and file contents. Empty when a fetch
// or a read fails.
using Bytes = std::string;

// A text: bytes in code page 936 (GBK), the code page of every caption and
// message. It ends at its first NUL byte wherever it is handed on as a C
// string. A text is its own type, so that a UTF-8 string cannot stand where a
// GBK text is expected: the code-page layer is the only way between the two.
class Text {
public:
    Text() = default;

    // A literal of the sources. The sources are UTF-8, so a literal taken as a
    // text as it stands must be ASCII (scripts/check-sources sees to it); a
    // Chinese one is written "铃声"_gbk.
    template <std::size_t N>
    Text(const char (&literal)[N])
        : bytes_(literal, ::strnlen(literal, N)) {}  // NOLINT: implicit by intent

    // Bytes that are GBK already: read back from where the program wrote a
    // text, or made by the code-page layer.
    [[nodiscard]] static Text fromGbkBytes(std::string_view bytes) {
        Text text;
        text.bytes_.assign(bytes);
        return text;
    }
    // The same, taking over a string that is given up.
    template <class S, std::enable_if_t<std::is_same_v<S, std::string>, int> = 0>
    [[nodiscard]] static Text fromGbkBytes(S&& bytes) {
        Text text;
        text.bytes_ = std::move(bytes);
        return text;
    }

    [[nodiscard]] const std::string& bytes() const { return bytes_; }
    [[nodiscard]] std::string_view view() const { return bytes_; }
    [[nodiscard]] const char* c_str() const { return bytes_.c_str(); }
    [[nodiscard]] const char* data() const { return bytes_.data(); }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] bool empty() const { return bytes_.empty(); }
    [[nodiscard]] char operator[](std::size_t i) const { return bytes_[i]; }
    [[nodiscard]] std::string::const_iterator begin() const { return bytes_.begin(); }
    [[nodiscard]] std::string::const_iterator end() const { return bytes_.end(); }

    static constexpr std::size_t npos = std::string::npos;
    [[nodiscard]] std::size_t find(const Text& part, std::size_t from = 0) const {
        return bytes_.find(part.bytes_, from);
    }
    [[nodiscard]] std::size_t rfind(const Text& part) const { return bytes_.rfind(part.bytes_); }
    [[nodiscard]] Text substr(std::size_t from, std::size_t count = npos) const {
        return fromGbkBytes(std::string_view(bytes_).substr(from, count));
    }

    void clear() { bytes_.clear(); }
    void reserve(std::size_t n) { bytes_.reserve(n); }
    void push_back(char byte) { bytes_.push_back(byte); }
    Text& operator+=(const Text& more) {
        bytes_ += more.bytes_;
        return *this;
    }
    friend Text operator+(Text left, const Text& right) {
        left += right;
        return left;
    }

    friend bool operator==(const Text&, const Text&) = default;
    friend bool operator<(const Text& left, const Text& right) {
        return left.bytes_ < right.bytes_;
    }

    // For test failures: the bytes, with those outside ASCII in hex.
    friend std::ostream& operator<<(std::ostream& out, const Text& text);

private:
    std::string bytes_;
};

inline std::ostream& operator<<(std::ostream& out, const Text& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out << '"';
    for (const char c : text.bytes_) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out << c;
        } else {
            out << "\\x" << kHex[b >> 4] << kHex[b & 0x0F];
        }
    }
    return out << '"';
}

// UTF-8 to a GBK text (the code-page layer; characters GBK lacks become "?").
[[nodiscard]] Text utf8ToGbk(std::string_view utf8);

// A literal of the sources as it was written, for the _gbk operator.
template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    constexpr Utf8Literal(const char (&literal)[N]) {  // NOLINT: implicit by intent
        for (std::size_t i = 0; i < N; ++i) bytes[i] = literal[i];
    }
};

inline namespace literals {

// "铃声"_gbk: a UTF-8 literal of the sources as a GBK text, converted once, at
// its first use.
template <Utf8Literal literal>
[[nodiscard]] const Text& operator""_gbk() {
    static const Text text = utf8ToGbk(std::string_view(literal.bytes, sizeof literal.bytes - 1));
    return text;
}

}  // namespace literals
}  // namespace platform
