/*
 * Compares finished log lines with their exact text, so a change of wording or field order shows
 * up here.
 */
#include "send/log_line.h"

#include <gtest/gtest.h>

namespace sending {
namespace {

TEST(LogLine, AnswersRefusalsAndTheLibrarysMessages) {
    // Trailing line breaks are dropped from a library message however many there are, "two\r\n\n"
    // losing three characters, and an empty message still gives the prefix with its space.
    const std::pair<std::string, std::string> cases[] = {
        {answerLine("10.0.0.7", "file", 200, 300000), "send 10.0.0.7 file 200 300000"},
        {answerLine("10.0.0.7", "play", 206, 0), "send 10.0.0.7 play 206 0"},
        {answerLine("10.0.0.7", "not-found", 404, 0), "send 10.0.0.7 not-found 404 0"},
        {deliveryLine("10.0.0.7", 300000), "send 10.0.0.7 delivered 300000"},
        {refusalLine("10.0.0.8", "too many requests a minute"),
         "send 10.0.0.8 refused: too many requests a minute"},
        {libraryLine("Error: connection reset.\n"), "send server: Error: connection reset."},
        {libraryLine("two\r\n\n"), "send server: two"},
        {libraryLine(""), "send server: "},
    };
    for (const auto& [made, expected] : cases) EXPECT_EQ(made, expected);
}

}  // namespace
}  // namespace sending
