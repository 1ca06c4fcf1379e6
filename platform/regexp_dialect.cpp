#include "platform/regexp_dialect.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr char32_t kEnd = 0xFFFFFFFF;

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isOctal(char32_t c) { return c >= '0' && c <= '7'; }
int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}
bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string hexEscape(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
    return buffer;
}

// A code point as a literal of the target syntax.
std::string literal(char32_t c) {
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) return hexEscape(c);
    if (c < 0x80) {
        const char ch = static_cast<char>(c);
        if (std::string_view("\\.+*?()|[]{}^$-").find(ch) != std::string_view::npos)
            return std::string("\\") + ch;
        return std::string(1, ch);
    }
    char buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    return std::string(buffer, static_cast<size_t>(length));
}

// The dialect's ignore-case rule (ECMAScript's Canonicalize): a character
// stands for its upper case where that is one UTF-16 unit, and a non-ASCII
// character never for an ASCII one; two characters match when they stand for
// the same. Characters above the BMP are two units to the dialect, each its
// own, and match only themselves.
class CaseClasses {
public:
    static const CaseClasses& get() {
        static const CaseClasses classes;
        return classes;
    }

    // The characters that match c, c among them; empty when c matches only itself.
    [[nodiscard]] const std::vector<char32_t>& matching(char32_t c) const {
        static const std::vector<char32_t> none;
        if (c > 0xFFFF || classOf_[c] == 0) return none;
        return classes_[classOf_[c] - 1];
    }
    // Every character that matches another, in order.
    [[nodiscard]] const std::vector<char32_t>& cased() const { return cased_; }

private:
    CaseClasses() : classOf_(0x10000, 0) {
        std::vector<std::vector<char32_t>> byCanonical(0x10000);
        for (char32_t c = 0; c <= 0xFFFF; ++c) byCanonical[canonicalize(c)].push_back(c);
        for (const auto& members : byCanonical) {
            if (members.size() < 2) continue;
            classes_.push_back(members);
            for (const char32_t c : members) classOf_[c] = static_cast<uint16_t>(classes_.size());
        }
        for (char32_t c = 0; c <= 0xFFFF; ++c)
            if (classOf_[c] != 0) cased_.push_back(c);
    }

    static char32_t canonicalize(char32_t c) {
        if (c >= 0xD800 && c <= 0xDFFF) return c;
        const UChar unit = static_cast<UChar>(c);
        UChar upper[4];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToUpper(upper, 4, &unit, 1, "", &status);
        if (U_FAILURE(status) || length != 1) return c;
        if (c >= 128 && upper[0] < 128) return c;
        return upper[0];
    }

    std::vector<uint16_t> classOf_;  // 1 + the index of c's class, 0 for none
    std::vector<std::vector<char32_t>> classes_;
    std::vector<char32_t> cased_;
};

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// The characters that the dialect's ignore-case rule adds to a class: those
// that match a member without being one.
std::vector<char32_t> caseMatesOutside(Ranges ranges) {
    std::sort(ranges.begin(), ranges.end());
    Ranges merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    auto contains = [&](char32_t c) {
        const auto after = std::upper_bound(
            merged.begin(), merged.end(), c,
            [](char32_t value, const std::pair<char32_t, char32_t>& r) { return value < r.first; });
        return after != merged.begin() && std::prev(after)->second >= c;
    };
    const CaseClasses& classes = CaseClasses::get();
    std::vector<char32_t> added;
    for (const char32_t c : classes.cased()) {
        if (!contains(c)) continue;
        for (const char32_t mate : classes.matching(c))
            if (!contains(mate)) added.push_back(mate);
    }
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    return added;
}

constexpr const char* kSpaceMembers = "\\t\\n\\x{B}\\f\\r\\x{20}";
// The complements, spelt out for use inside a class, where the engines' own
// \S \D \W would bring their own meanings (RE2's \S takes in \v).
constexpr const char* kNotSpaceMembers = "\\x{0}-\\x{8}\\x{E}-\\x{1F}\\x{21}-\\x{10FFFF}";
constexpr const char* kNotDigitMembers = "\\x{0}-\\x{2F}\\x{3A}-\\x{10FFFF}";
constexpr const char* kNotWordMembers =
    "\\x{0}-\\x{2F}\\x{3A}-\\x{40}\\x{5B}-\\x{5E}\\x{60}\\x{7B}-\\x{10FFFF}";

// The members of a class escape (\d \D \w \W \s \S) as ranges.
Ranges classEscapeRanges(char32_t letter) {
    Ranges ranges;
    switch (letter | 0x20) {
        case 'd':
            ranges = {{'0', '9'}};
            break;
        case 'w':
            ranges = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
            break;
        default:
            ranges = {{0x09, 0x0D}, {0x20, 0x20}};
            break;
    }
    if (letter >= 'a') return ranges;
    Ranges complement;
    char32_t next = 0;
    for (const auto& [low, high] : ranges) {
        if (low > next) complement.emplace_back(next, low - 1);
        next = high + 1;
    }
    complement.emplace_back(next, 0x10FFFF);
    return complement;
}

class Translator {
public:
    explicit Translator(std::u16string_view pattern) {
        const auto length = static_cast<int32_t>(pattern.size());
        int32_t i = 0;
        while (i < length) {
            UChar32 c;
            U16_NEXT(pattern.data(), i, length, c);
            points_.push_back(static_cast<char32_t>(c));
        }
    }

    std::optional<TranslatedPattern> run(bool ignoreCase, bool multiline, bool crLineEnds) {
        result_.groupCount = countGroups();
        if (result_.groupCount > kMaxCapturingGroups) return std::nullopt;
        ignoreCase_ = ignoreCase;
        multiline_ = multiline;
        crLineEnds_ = crLineEnds;
        result_.sameOnBothEngines = !ignoreCase;
        // The engines' own case folding is Unicode's, not the dialect's:
        // with ignoreCase every character is written as the class of those
        // it matches.
        if (multiline) result_.pattern = "(?m)";
        bool nullable = false;
        if (!disjunction(nullable) || pos_ != points_.size()) return std::nullopt;
        return result_;
    }

private:
    std::vector<char32_t> points_;
    size_t pos_ = 0;
    int depth_ = 0;
    bool ignoreCase_ = false;
    bool multiline_ = false;
    bool crLineEnds_ = false;
    TranslatedPattern result_;

    char32_t peek(size_t ahead = 0) const {
        return pos_ + ahead < points_.size() ? points_[pos_ + ahead] : kEnd;
    }
    void emit(std::string_view text) { result_.pattern += text; }
    // A character of the pattern, with the characters it matches when case
    // is ignored.
    void emitCharacter(char32_t c) {
        const std::vector<char32_t>& mates = CaseClasses::get().matching(c);
        if (!ignoreCase_ || mates.empty()) {
            emit(literal(c));
            return;
        }
        emit("[");
        for (const char32_t mate : mates) emit(literal(mate));
        emit("]");
    }

    int countGroups() const {
        int count = 0;
        bool inClass = false;
        for (size_t i = 0; i < points_.size(); ++i) {
            const char32_t c = points_[i];
            if (c == '\\') {
                ++i;
            } else if (inClass) {
                if (c == ']') inClass = false;
            } else if (c == '[') {
                inClass = true;
            } else if (c == '(' && (i + 1 >= points_.size() || points_[i + 1] != '?')) {
                ++count;
            }
        }
        return count;
    }

    // Where the engines part ways: these constructs keep a pattern on RE2's
    // reading alone.
    void onlyForRe2() { result_.sameOnBothEngines = false; }

    // nullable: whether what was read can match the empty text.
    bool disjunction(bool& nullable) {
        if (!alternative(nullable)) return false;
        while (peek() == '|') {
            ++pos_;
            emit("|");
            bool next = false;
            if (!alternative(next)) return false;
            nullable = nullable || next;
        }
        return true;
    }

    bool alternative(bool& nullable) {
        nullable = true;
        while (peek() != kEnd && peek() != '|' && peek() != ')') {
            bool quantifiable = true;
            bool termNullable = false;
            if (!term(quantifiable, termNullable)) return false;
            if (!quantifier(quantifiable, termNullable)) return false;
            nullable = nullable && termNullable;
        }
        return true;
    }

    // One atom or assertion; quantifiable says whether a quantifier may follow.
    bool term(bool& quantifiable, bool& nullable) {
        const char32_t c = peek();
        nullable = false;
        switch (c) {
            case '^':
            case '$':
                ++pos_;
                quantifiable = false;
                nullable = true;
                if (!multiline_) {
                    emit(std::string(1, static_cast<char>(c)));
                } else if (!crLineEnds_) {
                    // The engines' own line anchors know only "\n".
                    emit(std::string(1, static_cast<char>(c)));
                    result_.lineAnchors = true;
                    onlyForRe2();
                } else {
                    // "\r" ends a line as "\n" does, each on its own.
                    emit(c == '^' ? "(?<![^\\n\\r])" : "(?![^\\n\\r])");
                    result_.lineAnchors = true;
                    result_.needsBacktracking = true;
                }
                return true;
            case '.':
                ++pos_;
                emit(".");
                return true;
            case '(':
                return group(nullable);
            case '[':
                return characterClass();
            case '\\':
                return escape(quantifiable, nullable);
            case '*':
            case '+':
            case '?':
                return false;  // nothing to repeat
            case '{':
                if (quantifierAhead()) return false;
                ++pos_;
                emit("\\{");
                return true;
            default:
                ++pos_;
                emitCharacter(c);
                return true;
        }
    }

    bool group(bool& nullable) {
        ++pos_;
        bool lookahead = false;
        if (peek() == '?') {
            const char32_t kind = peek(1);
            if (kind != ':' && kind != '=' && kind != '!') return false;
            pos_ += 2;
            emit(kind == ':' ? "(?:" : kind == '=' ? "(?=" : "(?!");
            lookahead = kind != ':';
            if (lookahead) result_.needsBacktracking = true;
        } else {
            emit("(");
        }
        if (++depth_ > kMaxNesting) return false;
        if (!disjunction(nullable) || peek() != ')') return false;
        nullable = nullable || lookahead;
        ++pos_;
        --depth_;
        emit(")");
        return true;
    }

    // Reads {n}, {n,} or {n,m} at pos_ without consuming; false when it is none.
    bool readBraces(size_t& length, unsigned long& low, unsigned long& high, bool& open) const {
        size_t i = pos_;
        if (i >= points_.size() || points_[i] != '{') return false;
        ++i;
        auto number = [&](unsigned long& value) {
            const size_t start = i;
            value = 0;
            while (i < points_.size() && isDigit(points_[i])) {
                if (value < 100000000) value = value * 10 + (points_[i] - '0');
                ++i;
            }
            return i > start;
        };
        if (!number(low)) return false;
        high = low;
        open = false;
        if (i < points_.size() && points_[i] == ',') {
            ++i;
            if (!number(high)) open = true;
        }
        if (i >= points_.size() || points_[i] != '}') return false;
        length = i + 1 - pos_;
        return true;
    }

    bool quantifierAhead() const {
        size_t length;
        unsigned long low, high;
        bool open;
        return readBraces(length, low, high, open);
    }

    // nullable: the term's on the way in, the quantified term's on the way out.
    bool quantifier(bool quantifiable, bool& nullable) {
        const char32_t c = peek();
        std::string text;
        unsigned long least = 1;
        if (c == '*' || c == '+' || c == '?') {
            ++pos_;
            text = std::string(1, static_cast<char>(c));
            least = c == '+' ? 1 : 0;
        } else if (c == '{') {
            size_t length;
            unsigned long low, high;
            bool open;
            if (!readBraces(length, low, high, open)) return true;  // a literal brace follows
            if (!open && high < low) return false;
            pos_ += length;
            least = low;
            text = "{" + std::to_string(low) + (open ? "," : "") +
                   (!open && high != low ? "," + std::to_string(high) : "") + "}";
        } else {
            return true;
        }
        if (!quantifiable) return false;
        // The engines keep different groups, and may end a loop at different
        // places, when a repeated part matches the empty text.
        if (nullable) onlyForRe2();
        nullable = nullable || least == 0;
        if (peek() == '?') {
            ++pos_;
            text += '?';
        }
        emit(text);
        const char32_t next = peek();
        if (next == '*' || next == '+' || next == '?' || (next == '{' && quantifierAhead()))
            return false;  // a quantifier cannot be quantified
        return true;
    }

    // A character escape shared by classes and atoms: \f \n \r \t \v \xHH
    // \uHHHH \cX \0 and identity escapes. Returns the code point, or kEnd when
    // the escape at pos_ (after the backslash) is not a character escape.
    char32_t characterEscape() {
        const char32_t c = peek();
        switch (c) {
            case 'f':
                ++pos_;
                return 0x0C;
            case 'n':
                ++pos_;
                return 0x0A;
            case 'r':
                ++pos_;
                return 0x0D;
            case 't':
                ++pos_;
                return 0x09;
            case 'v':
                ++pos_;
                return 0x0B;
            case 'x':
            case 'u': {
                const int digits = c == 'x' ? 2 : 4;
                char32_t value = 0;
                for (int k = 1; k <= digits; ++k) {
                    const int h = hexValue(peek(static_cast<size_t>(k)));
                    if (h < 0) {
                        ++pos_;
                        return c;  // not a hex escape: the letter itself
                    }
                    value = value * 16 + static_cast<char32_t>(h);
                }
                pos_ += static_cast<size_t>(digits) + 1;
                return value;
            }
            case 'c':
                if (isLetter(peek(1))) {
                    const char32_t letter = peek(1);
                    pos_ += 2;
                    return letter % 32;
                }
                return '\\';  // "\c" without a letter is a backslash; the c follows as a literal
            default:
                if (isOctal(c)) {
                    char32_t value = 0;
                    int digits = 0;
                    while (digits < 3 && isOctal(peek()) && value * 8 + (peek() - '0') <= 0377) {
                        value = value * 8 + (peek() - '0');
                        ++pos_;
                        ++digits;
                    }
                    return value;
                }
                ++pos_;
                return c;
        }
    }

    bool escape(bool& quantifiable, bool& nullable) {
        ++pos_;  // the backslash
        const char32_t c = peek();
        if (c == kEnd) return false;
        switch (c) {
            case 'd':
                ++pos_;
                emit("[0-9]");
                return true;
            case 'D':
                ++pos_;
                emit("[^0-9]");
                return true;
            case 'w':
                ++pos_;
                emit("[0-9A-Za-z_]");
                return true;
            case 'W':
                ++pos_;
                emit("[^0-9A-Za-z_]");
                return true;
            case 's':
                ++pos_;
                emit(std::string("[") + kSpaceMembers + "]");
                return true;
            case 'S':
                ++pos_;
                emit(std::string("[^") + kSpaceMembers + "]");
                return true;
            case 'b':
            case 'B':
                ++pos_;
                emit(c == 'b' ? "\\b" : "\\B");
                quantifiable = false;
                nullable = true;
                onlyForRe2();
                return true;
            default:
                break;
        }
        if (isDigit(c) && c != '0') {
            // A backreference when that group exists: two digits when group
            // nn exists, else one digit; otherwise an octal escape or the digit.
            const int one = static_cast<int>(c - '0');
            const int two = isDigit(peek(1)) ? one * 10 + static_cast<int>(peek(1) - '0') : -1;
            int group = 0;
            if (two > 0 && two <= result_.groupCount) {
                group = two;
                pos_ += 2;
            } else if (one <= result_.groupCount) {
                group = one;
                pos_ += 1;
            }
            if (group > 0) {
                // In a group of its own: PCRE2's JIT fails a repeated bare
                // reference to a group that took no part. With ignoreCase
                // PCRE2 compares by Unicode's case folding.
                emit((ignoreCase_ ? "(?i:\\g{" : "(?:\\g{") + std::to_string(group) + "})");
                result_.needsBacktracking = true;
                nullable = true;
                return true;
            }
            if (c == '8' || c == '9') {
                ++pos_;
                emit(literal(c));
                return true;
            }
        }
        emitCharacter(characterEscape());
        return true;
    }

    // One member of a class: a code point, or a class escape written to
    // `text` (\d \D \w \W \s \S), which cannot bound a range; its members
    // go to `ranges` either way.
    bool classAtom(char32_t& value, std::string& text, Ranges& ranges) {
        const size_t at = pos_;
        if (!classAtomOf(value, text)) return false;
        if (text.empty())
            ranges.emplace_back(value, value);
        else
            for (const auto& range : classEscapeRanges(points_[at + 1])) ranges.push_back(range);
        return true;
    }

    bool classAtomOf(char32_t& value, std::string& text) {
        text.clear();
        const char32_t c = peek();
        if (c == kEnd) return false;
        if (c != '\\') {
            ++pos_;
            value = c;
            return true;
        }
        ++pos_;
        const char32_t e = peek();
        switch (e) {
            case kEnd:
                return false;
            case 'd':
                ++pos_;
                text = "0-9";
                return true;
            case 'D':
                ++pos_;
                text = kNotDigitMembers;
                return true;
            case 'w':
                ++pos_;
                text = "0-9A-Za-z_";
                return true;
            case 'W':
                ++pos_;
                text = kNotWordMembers;
                return true;
            case 's':
                ++pos_;
                text = kSpaceMembers;
                return true;
            case 'S':
                ++pos_;
                text = kNotSpaceMembers;
                return true;
            case 'b':
                ++pos_;
                value = 0x08;
                return true;
            default:
                break;
        }
        if (e == '8' || e == '9') {
            ++pos_;
            value = e;
            return true;
        }
        if (e == 'c' && (isDigit(peek(1)) || peek(1) == '_')) {
            // In a class a digit or "_" makes a control escape too.
            value = peek(1) % 32;
            pos_ += 2;
            return true;
        }
        value = characterEscape();
        return true;
    }

    bool characterClass() {
        ++pos_;  // [
        bool negated = false;
        if (peek() == '^') {
            negated = true;
            ++pos_;
        }
        std::string members;
        Ranges ranges;  // the members as the dialect reads them
        while (peek() != ']') {
            char32_t low = 0;
            std::string lowText;
            if (!classAtom(low, lowText, ranges)) return false;
            if (peek() == '-' && peek(1) != ']' && peek(1) != kEnd) {
                ++pos_;
                char32_t high = 0;
                std::string highText;
                if (!classAtom(high, highText, ranges)) return false;
                if (!lowText.empty() || !highText.empty()) {
                    // A class escape cannot bound a range: the dash is literal.
                    members += lowText.empty() ? literal(low) : lowText;
                    members += "\\-";
                    members += highText.empty() ? literal(high) : highText;
                    ranges.emplace_back('-', '-');
                    continue;
                }
                if (high < low) return false;
                members += literal(low) + "-" + literal(high);
                ranges.emplace_back(low, high);
                continue;
            }
            members += lowText.empty() ? literal(low) : lowText;
        }
        ++pos_;  // ]
        // Ignoring case, a class holds every character that matches one of
        // its members; negated, it holds none of them.
        if (ignoreCase_ && !members.empty())
            for (const char32_t mate : caseMatesOutside(std::move(ranges)))
                members += literal(mate);
        if (members.empty()) {
            emit(negated ? "[\\x{0}-\\x{10FFFF}]" : "[^\\x{0}-\\x{10FFFF}]");
            return true;
        }
        emit(negated ? "[^" : "[");
        emit(members);
        emit("]");
        return true;
    }
};

}  // namespace

std::optional<TranslatedPattern> translatePattern(std::u16string_view pattern, bool ignoreCase,
                                                  bool multiline, bool crLineEnds) {
    return Translator(pattern).run(ignoreCase, multiline, crLineEnds);
}

}  // namespace platform
