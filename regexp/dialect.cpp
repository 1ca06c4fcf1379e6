#include "regexp/dialect.h"

#include "regexp/ignore_case.h"
#include "regexp/target_syntax.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace regexp {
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

using Ranges = CodePointRanges;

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

    std::optional<TranslatedPattern> run(const PatternOptions& options) {
        result_.groupCount = countGroups();
        if (result_.groupCount > kMaxCapturingGroups) return std::nullopt;
        ignoreCase_ = options.ignoreCase;
        multiline_ = options.multiline;
        crLineEnds_ = options.crLineEnds;
        result_.sameOnBothEngines = !ignoreCase_;
        // The engines' own case folding is Unicode's, not the dialect's:
        // with ignoreCase every character is written as the class of those
        // it matches.
        if (multiline_) result_.pattern = "(?m)";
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
        const std::vector<char32_t>& mates = caseMates(c);
        if (!ignoreCase_ || mates.empty()) {
            emit(targetLiteral(c));
            return;
        }
        emit("[");
        for (const char32_t mate : mates) emit(targetLiteral(mate));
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
                emit(targetLiteral(c));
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
                    members += lowText.empty() ? targetLiteral(low) : lowText;
                    members += "\\-";
                    members += highText.empty() ? targetLiteral(high) : highText;
                    ranges.emplace_back('-', '-');
                    continue;
                }
                if (high < low) return false;
                members += targetLiteral(low) + "-" + targetLiteral(high);
                ranges.emplace_back(low, high);
                continue;
            }
            members += lowText.empty() ? targetLiteral(low) : lowText;
        }
        ++pos_;  // ]
        // Ignoring case, a class holds every character that matches one of
        // its members; negated, it holds none of them.
        if (ignoreCase_ && !members.empty())
            for (const char32_t mate : caseMatesOutside(std::move(ranges)))
                members += targetLiteral(mate);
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

std::optional<TranslatedPattern> translatePattern(std::u16string_view pattern,
                                                  const PatternOptions& options) {
    return Translator(pattern).run(options);
}

}  // namespace regexp
