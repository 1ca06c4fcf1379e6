// The object beside an independent ECMAScript engine: node runs each case
// through regexp_oracle.js.
#include "platform/codepage.h"
#include "regexp/script_regexp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using regexp::ScriptRegExp;

// Field order matters to the written-out cases, which fill this by position up to ignoreCase and
// leave global at true.
struct OracleCase {
    std::u16string pattern, subject, replacement;
    bool ignoreCase = false, multiline = false, global = true;
};

// Writes each UTF-16 unit as four lower-case hex digits, so "a铃" becomes "006194c3". That keeps
// spaces, line feeds and unpaired surrogates out of a format split by spaces and lines. An empty
// text becomes "-", because an empty field would vanish between two spaces.
std::string hexOf(const std::u16string& text) {
    if (text.empty()) return "-";
    std::string out;
    char unit[8];
    for (const char16_t u : text) {
        // The padding to four digits keeps the units apart once they are joined. Four digits and
        // the terminator fit the buffer, as a unit is at most ffff.
        std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(u));
        out += unit;
    }
    return out;
}

// One answer, in the oracle's line format, from our object.
std::string ourAnswer(const OracleCase& c) {
    ScriptRegExp regex;
    regex.setIgnoreCase(c.ignoreCase);
    regex.setMultiline(c.multiline);
    regex.setGlobal(c.global);
    regex.setPattern(c.pattern);
    const auto matches = regex.Execute(c.subject);
    if (!matches) return "E";
    // The line gives the match count, then for each match its index, value, group count and
    // groups, and last the replaced text. For "b" on "ab" with the replacement "$$" it reads "M 1
    // 1 0062 0 00610024".
    std::string out = "M " + std::to_string(matches->Count());
    for (int32_t i = 0; i < matches->Count(); ++i) {
        const regexp::ScriptMatch& m = *matches->Item(i);
        out += " " + std::to_string(m.FirstIndex()) + " " + hexOf(m.Value()) + " " +
               std::to_string(m.SubMatches().size());
        // An unset group is written "*", apart from "-" for a group that matched the empty text,
        // so mixing up the two shows as a difference.
        for (const auto& group : m.SubMatches()) out += " " + (group ? hexOf(*group) : "*");
    }
    const auto replaced = regex.Replace(c.subject, c.replacement);
    return out + " " + (replaced ? hexOf(*replaced) : "E");
}

// Small patterns of every construct of the dialect over a small alphabet.
class CaseMaker {
public:
    // A fixed seed repeats the same draws from run to run, so a failing case can be found again.
    explicit CaseMaker(uint32_t seed) : random_(seed) {}

    OracleCase next() {
        OracleCase c;
        // Back references are numbered within one pattern, so the count starts afresh for each
        // case.
        groups_ = 0;
        c.pattern = disjunction(0);
        // One draw from 0 to 7 holds three flags as bits: 5 means ignoreCase and global. When the
        // global bit is clear a second draw may still set it, so about three cases in four are
        // global.
        const unsigned flags = pick(8);
        c.ignoreCase = flags & 1;
        c.multiline = flags & 2;
        c.global = (flags & 4) || pick(2);
        static const char16_t* const alphabet[] = {u"a",  u"A",  u"b",      u"B",   u"1",  u" ",
                                                   u"\n", u"\r", u"\t",     u"\v",  u"铃", u"声",
                                                   u"-",  u"_",  u"\u3000", u"aab", u"ab"};
        for (unsigned n = pick(10); n > 0; --n) c.subject += alphabet[pick(std::size(alphabet))];
        static const char16_t* const replacements[] = {u"<$&>", u"[$1]",  u"$2$1", u"$$",
                                                       u"x",    u"$`|$'", u"$9",   u""};
        c.replacement = replacements[pick(std::size(replacements))];
        return c;
    }

private:
    // n must not be 0. Taking the remainder avoids the standard distributions, whose results may
    // differ between libraries.
    unsigned pick(size_t n) { return static_cast<unsigned>(random_() % n); }

    // Disjunction, alternative and term call each other down the pattern. Only a group or a
    // lookahead goes a level deeper, and term opens those only while depth is below 3, so the
    // recursion ends.
    std::u16string disjunction(int depth) {
        std::u16string out = alternative(depth);
        while (pick(6) == 0) out += u"|" + alternative(depth);
        return out;
    }
    std::u16string alternative(int depth) {
        std::u16string out;
        // One to three terms, so an alternative is never empty.
        for (unsigned n = 1 + pick(3); n > 0; --n) out += term(depth);
        return out;
    }
    std::u16string term(int depth) {
        static const char16_t* const atoms[] = {
            u"a",      u"b",      u"铃",    u".",   u"[a-c]", u"[^a]",    u"[铃声]",
            u"[\\d_]", u"[^\\s]", u"[\\S]", u"\\d", u"\\D",   u"\\w",     u"\\W",
            u"\\s",    u"\\S",    u"\\t",   u"\\n", u"\\x41", u"\\u94C3", u"\\cJ",
            u"\\-",    u" ",      u"B",     u"1"};
        static const char16_t* const assertions[] = {u"^", u"$", u"\\b", u"\\B"};
        static const char16_t* const quantifiers[] = {u"*",     u"+",  u"?",  u"{2}", u"{1,}",
                                                      u"{0,2}", u"*?", u"+?", u"??",  u"{1,2}?"};
        // Below depth 3, the 16 values give 2 to capturing groups, 1 to plain groups, 1 to
        // lookaheads, 1 to back references, 1 to assertions and 10 to atoms. At depth 3 the values
        // 0 to 3 open nothing and fall through to a back reference or, while there is no group
        // yet, to an assertion.
        const unsigned kind = pick(16);
        std::u16string out;
        if (kind < 2 && depth < 3) {
            // Counted before the body is made, because groups are numbered by their opening
            // parenthesis. A back reference inside the body can therefore name the group it stands
            // in.
            ++groups_;
            out = u"(" + disjunction(depth + 1) + u")";
        } else if (kind < 3 && depth < 3) {
            out = u"(?:" + disjunction(depth + 1) + u")";
        } else if (kind < 4 && depth < 3) {
            out = (pick(2) ? u"(?=" : u"(?!") + disjunction(depth + 1) + u")";
            return out;  // a lookahead takes no quantifier
        } else if (kind < 5 && groups_ > 0) {
            out = u"\\" + std::u16string(1, static_cast<char16_t>(u'1' + pick(groups_)));
        } else if (kind < 6) {
            // Returns at once, so an assertion gets no quantifier either.
            return assertions[pick(std::size(assertions))];
        } else {
            out = atoms[pick(std::size(atoms))];
        }
        if (pick(3) == 0) out += quantifiers[pick(std::size(quantifiers))];
        return out;
    }

    std::mt19937 random_;
    unsigned groups_ = 0;
};

bool has(const std::u16string& text, std::u16string_view part) {
    return text.find(part) != std::u16string::npos;
}

// Whether a quantifier follows a group that holds a capturing group or a
// part that can match the empty text.
bool repeatsAGroupWithCapturesOrEmptyParts(const std::u16string& p) {
    // Positions of the parentheses still open. The last one belongs to the next closing one, which
    // gives the body of each group, however deep.
    std::vector<size_t> opens;
    for (size_t i = 0; i < p.size(); ++i) {
        // Escaped characters and whole classes are skipped, so a parenthesis in either is not
        // taken for a group.
        if (p[i] == u'\\') {
            ++i;
        } else if (p[i] == u'[') {
            while (i < p.size() && p[i] != u']') i += p[i] == u'\\' ? 2 : 1;
        } else if (p[i] == u'(') {
            opens.push_back(i);
        } else if (p[i] == u')' && !opens.empty()) {
            const size_t open = opens.back();
            opens.pop_back();
            // Only a quantifier directly after the closing parenthesis repeats the group. So
            // "(ab)+" is looked at further and "(ab)c+" is not.
            const bool quantified = i + 1 < p.size() && std::u16string_view(u"*+?{").find(
                                                            p[i + 1]) != std::u16string_view::npos;
            if (!quantified) continue;
            const std::u16string body = p.substr(open + 1, i - open - 1);
            bool inner = false;
            // Looks for a capturing group inside the body: an opening parenthesis that is neither
            // escaped nor followed by "?". This is what makes "(a(b))+" count.
            for (size_t k = 0; k + 1 < body.size(); ++k)
                if (body[k] == u'(' && body[k + 1] != u'?' && (k == 0 || body[k - 1] != u'\\'))
                    inner = true;
            // The other signs are looked for as plain text, without parsing the body. "(a*)+"
            // counts for its star and "(a|b)+" for its bar, while "(ab)+" has none of them.
            if (inner || has(body, u"*") || has(body, u"?") || has(body, u"{0") ||
                has(body, u"|") || has(body, u"^") || has(body, u"$") || has(body, u"\\b") ||
                has(body, u"\\B") || has(body, u"\\1") || has(body, u"\\2") || body.empty())
                return true;
        }
    }
    return false;
}

// Counts by the same skipping of escapes and classes as above: "(a)(?:b)[(](c)" has two capturing
// groups.
unsigned capturingGroups(const std::u16string& p) {
    unsigned groups = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == u'\\') {
            ++i;
        } else if (p[i] == u'[') {
            while (i < p.size() && p[i] != u']') i += p[i] == u'\\' ? 2 : 1;
        } else if (p[i] == u'(' && (i + 1 >= p.size() || p[i + 1] != u'?')) {
            ++groups;
        }
    }
    return groups;
}

// The dialect's known differences from ECMAScript, each with its reason;
// empty when a disagreement on this case is none of them.
std::string knownDifference(const OracleCase& c) {
    // The checks run in order and the first that fits names the reason, even when several apply.
    const std::u16string& p = c.pattern;
    const unsigned groups = capturingGroups(p);
    for (size_t i = 0; i + 2 < p.size(); ++i) {
        if (p[i] != u'\\') continue;
        // The subtraction is unsigned, so a character below "0" wraps to a huge number and a
        // letter gives one above 9. Both fail the range test below, and two is used only after
        // both characters proved to be digits. For "(a)\12" there is 1 group, one is 1 and two is
        // 12, so the case is a known difference.
        const auto one = static_cast<unsigned>(p[i + 1] - u'0');
        const auto two = one * 10 + static_cast<unsigned>(p[i + 2] - u'0');
        if (one >= 1 && one <= 9 && p[i + 2] >= u'0' && p[i + 2] <= u'9' && one <= groups &&
            two > groups)
            return "\\nm is backreference n and a literal m when group n exists";
        // Steps over the escaped character, so the second backslash of an escaped backslash does
        // not start an escape of its own.
        ++i;
    }
    // The opening characters of this text and the next reason are read by withoutTheCause, so
    // rewording them changes which cases are run again.
    if ((has(c.subject, u"\r") || has(c.subject, u"\u2028")) && has(p, u"."))
        return "\".\" matches everything but \"\\n\"";
    if (has(c.subject, u"\u3000") && (has(p, u"\\s") || has(p, u"\\S")))
        return "\\s is [ \\f\\n\\r\\t\\v] only";
    if (repeatsAGroupWithCapturesOrEmptyParts(p))
        return "repeated groups keep an empty last iteration and the captures of earlier ones";
    // An empty reason makes the calling test report the disagreement as a failure.
    return {};
}

std::string readable(const std::u16string& text) {
    return platform::fromUtf16(text, platform::kCodePageUtf8);
}

// Node's answers to the cases, one line each.
std::vector<std::string> nodeAnswers(const std::vector<OracleCase>& cases, const char* name) {
    const std::string folder = ::testing::TempDir();
    const std::string input = folder + "/" + name + ".cases", output = folder + "/" + name + ".out";
    {
        // The block closes the stream, and so writes out everything still buffered, before node
        // opens the file.
        std::ofstream in(input);
        for (const auto& c : cases) {
            // No flags are written as "-", which keeps four fields on each line.
            const std::string flags = std::string(c.ignoreCase ? "i" : "") +
                                      (c.multiline ? "m" : "") + (c.global ? "g" : "");
            in << (flags.empty() ? "-" : flags) << ' ' << hexOf(c.pattern) << ' '
               << hexOf(c.subject) << ' ' << hexOf(c.replacement) << '\n';
        }
    }
    // REGEXP_ORACLE has to be a string literal, as it is joined with its neighbours at compile
    // time.
    const std::string command = "node " REGEXP_ORACLE " < " + input + " > " + output;
    std::vector<std::string> answers;
    // A failed run gives an empty list. The callers compare its size with the number of cases, so
    // the failure shows there.
    if (std::system(command.c_str()) != 0) return answers;
    std::ifstream out(output);
    for (std::string line; std::getline(out, line);) answers.push_back(line);
    return answers;
}

std::string described(const OracleCase& c) {
    return "/" + readable(c.pattern) + "/" + (c.ignoreCase ? "i" : "") + (c.multiline ? "m" : "") +
           (c.global ? "g" : "") + " on \"" + readable(c.subject) + "\"";
}

// The subject without what a known difference is about, where that is a
// character of the subject: the case must then agree.
std::optional<OracleCase> withoutTheCause(OracleCase c, const std::string& reason) {
    // Chooses by how the reason begins: a quotation mark stands for the dot and "\s" for the white
    // space rule. The others lie in the pattern, so changing the subject could not remove them.
    // The reason must not be empty.
    const char16_t cause = reason.front() == '"'                        ? u'\r'
                           : reason.front() == '\\' && reason[1] == 's' ? u'\u3000'
                                                                        : u'\0';
    if (cause == u'\0') return std::nullopt;
    // Replacing rather than deleting keeps the length of the subject and the indexes of the other
    // characters.
    std::replace(c.subject.begin(), c.subject.end(), cause, u'x');
    std::replace(c.subject.begin(), c.subject.end(), u'\u2028', u'x');
    return c;
}

TEST(ScriptRegExpAgainstNode, GeneratedCasesAgreeButForTheDialectsKnownDifferences) {
    CaseMaker maker(20261231);
    std::vector<OracleCase> cases;
    for (int i = 0; i < 4000; ++i) cases.push_back(maker.next());
    // All cases go to node in one run, since starting it for each of them would be slow.
    const std::vector<std::string> theirs = nodeAnswers(cases, "regexp");
    // Guards the loop below, which reads both lists by the same index.
    ASSERT_EQ(theirs.size(), cases.size()) << "node runs the oracle (scripts/setup installs it)";
    int agreed = 0;
    std::map<std::string, int> byReason;
    std::vector<OracleCase> rechecks;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string ours = ourAnswer(cases[i]);
        // The answers are compared as text, so count, indexes, values, groups and replacement must
        // all agree at once.
        if (ours == theirs[i]) {
            ++agreed;
            continue;
        }
        const std::string reason = knownDifference(cases[i]);
        if (reason.empty()) {
            // Does not stop the test, so one run lists every unexplained case with both answers.
            ADD_FAILURE() << described(cases[i]) << "\n  ours: " << ours
                          << "\n  node: " << theirs[i];
            continue;
        }
        ++byReason[reason];
        if (auto recheck = withoutTheCause(cases[i], reason)) rechecks.push_back(*recheck);
    }
    // A difference put down to a character of the subject goes with it.
    const std::vector<std::string> again = nodeAnswers(rechecks, "regexp-rechecks");
    ASSERT_EQ(again.size(), rechecks.size());
    // Only one cause was taken out, so a case may still differ for another known reason. With both
    // a carriage return and U+3000 in the subject, the first goes and the white space rule can
    // still apply.
    for (size_t i = 0; i < rechecks.size(); ++i)
        if (ourAnswer(rechecks[i]) != again[i] && knownDifference(rechecks[i]).empty())
            ADD_FAILURE() << "still differs without its cause: " << described(rechecks[i]);
    std::printf("%zu cases: %d agree; the rest differ as the dialect does:\n", cases.size(),
                agreed);
    for (const auto& [reason, count] : byReason) std::printf("  %5d  %s\n", count, reason.c_str());
    // At most 499 of the 4000 cases may differ, so the known reasons cannot come to cover a broad
    // disagreement unnoticed.
    EXPECT_GT(agreed, 3500);
}

// Cases written out where the generated ones never reach: the characters
// whose case rules differ between the dialect and Unicode's folding, with
// and without ignoreCase, in literals, classes, negated classes and class
// escapes, and the control escapes of a class.
TEST(ScriptRegExpAgainstNode, WrittenOutCasesAgree) {
    // Holds letters together with the look-alikes and other cases they might be confused with, so
    // each pattern shows both what it takes and what it leaves.
    const std::u16string special =
        u"kK\u212AsS\u017F\u00E5\u00C5\u212B\u00DF\u1E9E\u03B8\u0398\u03D1\u03F4"
        u"\u03C9\u03A9\u2126\u00B5\u03BC\u039C\u0131iI\u1F80\u1F88";
    // Each pattern runs with and without ignoreCase on the same subject. Its tail holds the
    // control characters the class escapes may stand for, then the literal text "\c1*", so an
    // escape read as plain characters finds something too.
    std::vector<OracleCase> cases;
    for (const char16_t* pattern : {u"k",
                                    u"K",
                                    u"\u212A",
                                    u"s",
                                    u"\u017F",
                                    u"\u00E5",
                                    u"\u212B",
                                    u"\u00DF",
                                    u"\u1E9E",
                                    u"\u03B8",
                                    u"\u03D1",
                                    u"\u03F4",
                                    u"\u2126",
                                    u"\u00B5",
                                    u"\u0131",
                                    u"\u1F80",
                                    u"\\w",
                                    u"\\W",
                                    u"[\\w]",
                                    u"[^\\W]",
                                    u"[^k]",
                                    u"[^s]",
                                    u"[^\u00E5]",
                                    u"[^\u00DF]",
                                    u"[^\u03B8]",
                                    u"[a-z]",
                                    u"[^a-z]",
                                    u"[\u00C0-\u00FF]",
                                    u"[\u0391-\u03A9]+",
                                    u"[^\u0391-\u03C9]",
                                    u"\\x6B",
                                    u"[\\u212A]",
                                    u"[\\c1]",
                                    u"[\\c_]",
                                    u"[\\c9\\cJ]",
                                    u"\\c1",
                                    u"[\\c*]"})
        for (const bool ignoreCase : {false, true})
            cases.push_back({pattern, special + u"\u0011\u001F\u0019\n\\c1*", u"<$&>", ignoreCase});
    // The name differs from those of the generated runs, so the tests do not write over each
    // other's files.
    const std::vector<std::string> theirs = nodeAnswers(cases, "regexp-written");
    ASSERT_EQ(theirs.size(), cases.size()) << "node runs the oracle (scripts/setup installs it)";
    // No known difference is accepted here: every answer must be the same as node's.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ourAnswer(cases[i]), theirs[i]) << described(cases[i]);
}

}  // namespace
