#include "engine/judge.h"

namespace engine {
namespace {

Verdict ruled(Ruling ruling, std::string why) {
    Verdict verdict;
    verdict.ruling = ruling;
    verdict.why = std::move(why);
    return verdict;
}

Verdict accepted(uint64_t total, bool ranges, std::string why) {
    Verdict verdict = ruled(Ruling::accept, std::move(why));
    verdict.total = total;
    verdict.ranges = ranges;
    return verdict;
}

std::string rangeText(uint64_t first, uint64_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

Verdict judgePartial(const Asked& asked, const Answer& answer) {
    if (asked.form == Asked::Form::plain) return ruled(Ruling::fail, "206 to a plain request");
    const bool first = asked.total == kUnknown;
    const auto range =
        answer.contentRange() ? parseContentRange(*answer.contentRange()) : std::nullopt;
    if (!range) {
        if (!first || asked.start != 0) return ruled(Ruling::lie, "206 without a usable range");
        // A 206 without a usable range: the file from byte 0, on one connection.
        return accepted(answer.contentLength().value_or(kUnknown), false,
                        "206 without a usable range at byte 0: one connection");
    }
    const uint64_t total = first ? range->total : asked.total;
    const uint64_t last = asked.form == Asked::Form::whole ? total - 1 : asked.end - 1;
    // Another size or validator: the file changed, or the server cannot say
    // which one it serves.
    if (range->total != total)
        return ruled(Ruling::plainAgain, "206 with another total " + std::to_string(range->total));
    if (!first && answer.validator() != asked.validator)
        return ruled(Ruling::plainAgain, "206 with another validator");
    if (range->first != asked.start || range->last != last)
        return ruled(first ? Ruling::plainAgain : Ruling::lie,
                     "206 with bytes " + rangeText(range->first, range->last) + " for " +
                         rangeText(asked.start, last));
    Verdict verdict =
        accepted(total, true,
                 "206 bytes " + rangeText(range->first, range->last) + "/" + std::to_string(total));
    if (first) verdict.validator = answer.validator();
    return verdict;
}

}  // namespace

Verdict judge(const Asked& asked, const Answer& answer) {
    const long status = answer.status();
    if (answer.conflictingLengths()) return ruled(Ruling::fail, "two sizes for one body");
    if (status == 408 || status == 429 || status >= 500) {
        Verdict verdict = ruled(Ruling::retry, std::to_string(status) + " from the server");
        if (answer.retryAfter())
            verdict.retryAfter = parseRetryAfter(*answer.retryAfter()).value_or(verdict.retryAfter);
        return verdict;
    }
    if (status == 416 && asked.ifRange) return ruled(Ruling::plainAgain, "416 to a resumed range");
    if (status == 206) return judgePartial(asked, answer);
    if (status == 200) {
        if (asked.start != 0 && !asked.ifRange)
            return ruled(Ruling::giveBack, "200 to a later share: no further connection");
        // The whole file: the server ignores ranges, or the file has changed
        // since the resumed part was fetched.
        Verdict verdict = accepted(answer.contentLength().value_or(kUnknown), false,
                                   asked.start != 0 ? "200 to a resumed range: the whole file again"
                                                    : "200: the whole file on one connection");
        verdict.restart = asked.start != 0;
        verdict.validator = answer.validator();
        return verdict;
    }
    return ruled(Ruling::fail, "status " + std::to_string(status));  // 404 and every other answer
}

Verdict judge(const Asked& asked, const FtpReply& reply) {
    // Only the answer to a RETR is a file: anything else would be a listing.
    if (!reply.retrieving) return ruled(Ruling::fail, "FTP data that is no RETR's");
    const uint64_t total = reply.remaining ? asked.start + *reply.remaining : kUnknown;
    const std::string validator = reply.fileTime ? "time " + std::to_string(*reply.fileTime) : "";
    if (asked.ifRange &&
        (total != asked.total || validator != asked.validator || validator.empty()))
        return ruled(Ruling::plainAgain, "FTP file changed since it was resumed");
    Verdict verdict = accepted(total, false, "FTP RETR from byte " + std::to_string(asked.start));
    verdict.validator = validator;
    return verdict;
}

Verdict judge(const FtpRefusal& refusal) {
    // Where libcurl stopped at the file: its folder refused (CWD), the file
    // not there (SIZE or RETR), or its RETR refused.
    const bool atTheFile = refusal.result == CURLE_REMOTE_ACCESS_DENIED ||
                           refusal.result == CURLE_REMOTE_FILE_NOT_FOUND ||
                           refusal.result == CURLE_FTP_COULDNT_RETR_FILE;
    // 550: no such file, or no access to it; 553: a name the server does
    // not allow; 530: not for this login. A 4xx (450 busy, 451 a local
    // error, 421, 425, 426) is passing, and so is any other end.
    const bool forGood = refusal.reply == 550 || refusal.reply == 553 || refusal.reply == 530;
    std::string why = curl_easy_strerror(refusal.result);
    if (refusal.reply >= 400) why = "FTP reply " + std::to_string(refusal.reply) + ": " + why;
    return ruled(atTheFile && forGood ? Ruling::fail : Ruling::retry, std::move(why));
}

std::optional<int> ftpReplyCode(std::string_view lines) {
    std::optional<int> code;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        const auto digit = [&](size_t i) { return line[i] >= '0' && line[i] <= '9'; };
        if (line.size() >= 3 && digit(0) && digit(1) && digit(2) && line[0] != '0' &&
            (line.size() == 3 || line[3] == ' ' || line[3] == '\r'))
            code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    }
    return code;
}

const char* rulingName(Ruling ruling) {
    switch (ruling) {
        case Ruling::accept:
            return "accept";
        case Ruling::retry:
            return "retry";
        case Ruling::giveBack:
            return "give back";
        case Ruling::lie:
            return "lie";
        case Ruling::plainAgain:
            return "plain again";
        case Ruling::fail:
            return "fail";
    }
    return "?";
}

}  // namespace engine
