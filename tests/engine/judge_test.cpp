// The judge over a table of answers, HTTP and FTP, without a socket.
#include "engine/judge.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using engine::Asked;
using engine::FtpReply;
using engine::kUnknown;
using engine::Ruling;
using Form = Asked::Form;

// An answer from its header lines, the status line first.
engine::Answer answerOf(std::initializer_list<const char*> lines) {
    // Builds the answer through addLine, one line at a time with its CRLF, and closes it with the
    // empty line that ends a header block. An empty string inside the list closes a block early,
    // so the next status line begins another answer, as the redirect row does.
    engine::Answer answer;
    for (const char* line : lines) (void)answer.addLine(std::string(line) + "\r\n");
    (void)answer.addLine("\r\n");
    return answer;
}

// The first answer of a task: the whole file asked for from byte 0.
Asked firstAsk() { return {Form::whole, 0, kUnknown, false, kUnknown, ""}; }
// A later connection's share of a 1000-byte file with ETag "v1".
Asked laterShare() { return {Form::range, 500, 1000, false, 1000, "etag \"v1\""}; }
// A resumed start at byte 300 of that file, with If-Range.
Asked resumed() { return {Form::range, 300, 1000, true, 1000, "etag \"v1\""}; }
// A request without a range. A 200 to it is accepted even with no length given, while a 206 is a
// failure, since no part was asked for.
Asked plainAsk() { return {Form::plain, 0, kUnknown, false, kUnknown, ""}; }

// Each row pairs what was asked with what came back, because a status alone decides little. A 200
// is accepted for a first ask, accepted with a restart for a resumed one, and gives the share back
// for a later connection. A 416 asks again plainly when resumed, but fails a first ask.
TEST(Judge, EveryVerdictOfAnHttpAnswer) {
    struct Case {
        const char* what;
        Asked asked;
        // For a share starting at 500 of 1000 bytes, "bytes 500-999/1000" with the same ETag is
        // accepted. "bytes 0-499/1000" is a lie, as it offers other bytes. A total of 2000 or the
        // ETag "v2" means another file, so the task asks again plainly.
        engine::Answer answer;
        // Two Content-Length values that differ fail the task whatever the status: the row with a
        // 500 is expected to fail too, although its status is a server error.
        Ruling ruling;
        uint64_t total = kUnknown;  // of an accepted answer
        // True only where a 206 came with a usable Content-Range. A 206 without one is accepted at
        // byte 0 with its length as the total, but leaves this false, and for a later share it is
        // ruled a lie.
        bool ranges = false;
        // Set when a resumed start is answered with the whole file. The 300 bytes already held
        // belong to the old content, so the total becomes 1200 and the validator that of the new
        // file.
        bool restart = false;
        // The prefix tells the kinds apart: "etag" before an ETag, "date" before a Last-Modified.
        // An empty string says the answer carried neither. No value at all is expected for a share
        // of a file already known, and for the 206 without a range.
        std::optional<std::string> validator = std::nullopt;
    } const cases[] = {
        {"the first range, with the file's size", firstAsk(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 0-999/1000", "ETag: \"v1\""}),
         Ruling::accept, 1000, true, false, "etag \"v1\""},
        {"a later share as asked", laterShare(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 500-999/1000", "ETag: \"v1\""}),
         Ruling::accept, 1000, true},
        {"a resumed share as asked", resumed(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 300-999/1000", "ETag: \"v1\""}),
         Ruling::accept, 1000, true},
        {"a redirect's headers do not count", firstAsk(),
         answerOf({"HTTP/1.1 302 Found", "Location: /f", "Content-Length: 5", "",
                   "HTTP/1.1 206 Partial", "Content-Range: bytes 0-9/10", "Content-Length: 10"}),
         Ruling::accept, 10, true, false, ""},
        {"ranges ignored", firstAsk(),
         answerOf({"HTTP/1.1 200 OK", "Content-Length: 1000", "Last-Modified: Mon"}),
         Ruling::accept, 1000, false, false, "date Mon"},
        {"ranges ignored, size unknown", plainAsk(), answerOf({"HTTP/1.1 200 OK"}), Ruling::accept,
         kUnknown, false, false, ""},
        {"a resumed start answered whole: the file changed", resumed(),
         answerOf({"HTTP/1.1 200 OK", "Content-Length: 1200", "ETag: \"v2\""}), Ruling::accept,
         1200, false, true, "etag \"v2\""},
        {"206 without a range at byte 0", firstAsk(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Length: 1000"}), Ruling::accept, 1000, false},
        {"206 without a range for a later share", laterShare(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Length: 500"}), Ruling::lie},
        {"a later share offered other bytes", laterShare(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 0-499/1000", "ETag: \"v1\""}),
         Ruling::lie},
        {"the first answer with a range nobody asked for", firstAsk(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 5-99/1000"}), Ruling::plainAgain},
        {"another total on a later share", laterShare(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 500-999/2000", "ETag: \"v1\""}),
         Ruling::plainAgain},
        {"another validator on a later share", laterShare(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 500-999/1000", "ETag: \"v2\""}),
         Ruling::plainAgain},
        {"416 to a resumed range", resumed(), answerOf({"HTTP/1.1 416 Range Not Satisfiable"}),
         Ruling::plainAgain},
        {"416 to a first ask", firstAsk(), answerOf({"HTTP/1.1 416 Range Not Satisfiable"}),
         Ruling::fail},
        {"a later share answered with the whole file", laterShare(),
         answerOf({"HTTP/1.1 200 OK", "Content-Length: 1000"}), Ruling::giveBack},
        {"busy", laterShare(), answerOf({"HTTP/1.1 503 Busy"}), Ruling::retry},
        {"too many requests", firstAsk(), answerOf({"HTTP/1.1 429 Too Many"}), Ruling::retry},
        {"request timeout", firstAsk(), answerOf({"HTTP/1.1 408 Timeout"}), Ruling::retry},
        {"not found", firstAsk(), answerOf({"HTTP/1.1 404 Not Found"}), Ruling::fail},
        {"forbidden", laterShare(), answerOf({"HTTP/1.1 403 Forbidden"}), Ruling::fail},
        {"a 206 to a plain request", plainAsk(),
         answerOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 0-9/10"}), Ruling::fail},
        {"two different lengths", firstAsk(),
         answerOf({"HTTP/1.1 200 OK", "Content-Length: 1000", "Content-Length: 10"}), Ruling::fail},
        {"two lengths even on a server error", firstAsk(),
         answerOf({"HTTP/1.1 500 Error", "Content-Length: 1", "Content-Length: 2"}), Ruling::fail},
    };
    for (const auto& c : cases) {
        const engine::Verdict verdict = engine::judge(c.asked, c.answer);
        EXPECT_EQ(verdict.ruling, c.ruling)
            << c.what << ": " << engine::rulingName(verdict.ruling) << " (" << verdict.why << ")";
        // Every ruling has to give its reason, an accepted answer included.
        EXPECT_FALSE(verdict.why.empty()) << c.what;
        // The remaining fields are compared for accepted answers only, so rows with another ruling
        // leave them at their defaults.
        if (c.ruling != Ruling::accept) continue;
        EXPECT_EQ(verdict.total, c.total) << c.what;
        EXPECT_EQ(verdict.ranges, c.ranges) << c.what;
        EXPECT_EQ(verdict.restart, c.restart) << c.what;
        EXPECT_EQ(verdict.validator, c.validator) << c.what;
    }
}

TEST(Judge, ARetryTakesTheServersWait) {
    const auto verdict = engine::judge(
        firstAsk(), answerOf({"HTTP/1.1 503 Busy", "Retry-After: 7", "Content-Length: 0"}));
    EXPECT_EQ(verdict.ruling, Ruling::retry);
    EXPECT_EQ(verdict.retryAfter, std::chrono::seconds(7));
    // A Retry-After that is not a number is no error: the ruling's wait is simply zero.
    EXPECT_EQ(
        engine::judge(firstAsk(), answerOf({"HTTP/1.1 503 Busy", "Retry-After: soon"})).retryAfter,
        std::chrono::seconds(0));
}

TEST(Judge, EveryVerdictOfAnFtpReply) {
    const Asked first{Form::plain, 0, kUnknown, false, kUnknown, ""};
    // A start at byte 300 of a 1000-byte file whose modification time was noted as 77.
    const Asked resumedAt300{Form::plain, 300, 1000, true, 1000, "time 77"};
    struct Case {
        const char* what;
        Asked asked;
        // The size in a reply to a resumed transfer counts only the bytes still to come. From byte
        // 300, a size of 700 gives 300 + 700 = 1000, the known total, and is accepted. A size of
        // 900 would make 1200, so the file has changed and is asked for again from the start.
        FtpReply reply;
        Ruling ruling;
        uint64_t total = kUnknown;
        // Built from the file's time, and empty when the server gives none. A first transfer is
        // accepted without a time, but a resumed one is not: nothing then shows that the rest
        // belongs to the same file.
        std::optional<std::string> validator = std::nullopt;
    } const cases[] = {
        {"a file with its size and time", first, {true, 1000, 77}, Ruling::accept, 1000, "time 77"},
        {"a file the server gives no size or time",
         first,
         {true, {}, {}},
         Ruling::accept,
         kUnknown,
         ""},
        {"the rest of the same file",
         resumedAt300,
         {true, 700, 77},
         Ruling::accept,
         1000,
         "time 77"},
        {"a listing, not a RETR", first, {false, 1000, 77}, Ruling::fail},
        {"a resumed file of another time", resumedAt300, {true, 700, 78}, Ruling::plainAgain},
        {"a resumed file of another size", resumedAt300, {true, 900, 77}, Ruling::plainAgain},
        {"a resumed file without a time", resumedAt300, {true, 700, {}}, Ruling::plainAgain},
    };
    for (const auto& c : cases) {
        const engine::Verdict verdict = engine::judge(c.asked, c.reply);
        EXPECT_EQ(verdict.ruling, c.ruling) << c.what << ": " << verdict.why;
        if (c.ruling != Ruling::accept) continue;
        EXPECT_EQ(verdict.total, c.total) << c.what;
        EXPECT_FALSE(verdict.ranges) << c.what << ": one connection for FTP";
        EXPECT_EQ(verdict.validator, c.validator) << c.what;
    }
}

// How libcurl ends an FTP transfer that the server refuses, by the command
// refused and its reply: only a permanent reply that the file is not there or
// not allowed fails the task; the same codes with a passing reply, and every
// other end, are asked again.
TEST(Judge, EveryVerdictOfAnFtpRefusal) {
    struct Case {
        const char* what;
        // Both halves are needed. The code 550 fails the task with CURLE_REMOTE_FILE_NOT_FOUND but
        // is retried after PASV or with CURLE_PARTIAL_FILE. In the same way
        // CURLE_REMOTE_ACCESS_DENIED fails with 550 and is retried with 450.
        engine::FtpRefusal refusal;
        Ruling ruling;
    } const cases[] = {
        {"SIZE 550: no such file", {CURLE_REMOTE_FILE_NOT_FOUND, 550}, Ruling::fail},
        {"RETR 550: no such file or no access", {CURLE_REMOTE_FILE_NOT_FOUND, 550}, Ruling::fail},
        {"CWD 550: no such folder or no access", {CURLE_REMOTE_ACCESS_DENIED, 550}, Ruling::fail},
        {"RETR 553: a name not allowed", {CURLE_FTP_COULDNT_RETR_FILE, 553}, Ruling::fail},
        {"RETR 530: not for this login", {CURLE_FTP_COULDNT_RETR_FILE, 530}, Ruling::fail},
        {"CWD 530: not for this login", {CURLE_REMOTE_ACCESS_DENIED, 530}, Ruling::fail},
        {"RETR 450: the file busy", {CURLE_FTP_COULDNT_RETR_FILE, 450}, Ruling::retry},
        {"RETR 451: a local error", {CURLE_FTP_COULDNT_RETR_FILE, 451}, Ruling::retry},
        {"RETR 452: no room", {CURLE_FTP_COULDNT_RETR_FILE, 452}, Ruling::retry},
        {"RETR 425: no data connection", {CURLE_FTP_COULDNT_RETR_FILE, 425}, Ruling::retry},
        {"RETR 426: the transfer aborted", {CURLE_FTP_COULDNT_RETR_FILE, 426}, Ruling::retry},
        {"CWD 450: the folder busy", {CURLE_REMOTE_ACCESS_DENIED, 450}, Ruling::retry},
        {"CWD 421: the server closing", {CURLE_REMOTE_ACCESS_DENIED, 421}, Ruling::retry},
        {"421 on any command", {CURLE_OPERATION_TIMEDOUT, 421}, Ruling::retry},
        {"a 550 to PASV", {CURLE_FTP_WEIRD_PASV_REPLY, 550}, Ruling::retry},
        {"a login refused", {CURLE_LOGIN_DENIED, 530}, Ruling::retry},
        {"the control connection cut", {CURLE_RECV_ERROR, 227}, Ruling::retry},
        {"the server gone", {CURLE_COULDNT_CONNECT, 0}, Ruling::retry},
        {"no answer in time", {CURLE_OPERATION_TIMEDOUT, 0}, Ruling::retry},
        {"a 550 without libcurl's word", {CURLE_PARTIAL_FILE, 550}, Ruling::retry},
    };
    for (const auto& c : cases) {
        const engine::Verdict verdict = engine::judge(c.refusal);
        EXPECT_EQ(verdict.ruling, c.ruling) << c.what << ": " << verdict.why;
        // The reason must hold libcurl's own text for the result, so the expected words are taken
        // from libcurl and not written out here.
        EXPECT_NE(verdict.why.find(curl_easy_strerror(c.refusal.result)), std::string::npos)
            << c.what << ": " << verdict.why;
        const std::string reply = "FTP reply " + std::to_string(c.refusal.reply);
        // The reply is named exactly when it is a refusal, 400 or above. A 227 before a cut
        // connection was a success and explains nothing, and 0 means there was no reply, so
        // neither may appear in the reason.
        EXPECT_EQ(verdict.why.find(reply) != std::string::npos, c.refusal.reply >= 400)
            << c.what << ": " << verdict.why;
    }
}

// The code wanted is that of the last reply that has ended, so "150 Opening" followed by "226
// Done" gives 226. A hyphen after the code opens a reply of several lines, which ends only at a
// line starting with the code and a space; " 211 not an end" starts with a space and does not
// count.
TEST(Judge, TheCodeOfAnFtpReply) {
    struct Case {
        const char* lines;
        // No value when no line qualifies: a code is exactly three digits and does not begin with
        // 0, so "55", "5500" and "055" are all turned down. The code may end the text, with or
        // without a line end after it.
        std::optional<int> code;
    } const cases[] = {
        {"550 No such file\r\n", 550},
        {"550\r\n", 550},
        {"550", 550},
        {"213 20260101000000", 213},
        {"550-No such file\r\n", std::nullopt},  // a reply of several lines, not ended yet
        {"550-No such file\r\n  in this folder\r\n550 End\r\n", 550},
        {"211-Features:\r\n 211 not an end\r\n211 End\r\n", 211},
        {"150 Opening\r\n226 Done\r\n", 226},
        {"", std::nullopt},
        {"55 short\r\n", std::nullopt},
        {"5500 long\r\n", std::nullopt},
        {"abc def\r\n", std::nullopt},
        {"055 not a code\r\n", std::nullopt},
    };
    // PrintToString shows the CR and LF as escapes, so a failing row can be told from its
    // neighbours in the output.
    for (const auto& c : cases)
        EXPECT_EQ(engine::ftpReplyCode(c.lines), c.code) << ::testing::PrintToString(c.lines);
}

}  // namespace
