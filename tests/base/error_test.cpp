/*
 * Checks that a result or a status holds either success or a code with a message, and that an
 * error survives being passed between results of different value types. The small functions below
 * succeed or fail by their flag, so each test can take both paths.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

enum class Kind { failed, taken, gone };

base::Result<std::unique_ptr<int>, Kind> made(bool succeed) {
    if (!succeed) return base::fail(Kind::taken, u8"已有同名的文件");
    return std::make_unique<int>(7);
}

base::Status<Kind> step(bool succeed) {
    if (!succeed) return base::fail(Kind::gone, u8"此文件已不在文件夹中。");
    return base::done();
}

// A failed step's error passes up unchanged through a result of another value.
base::Result<std::string, Kind> forwarded(bool succeed) {
    if (base::Status<Kind> first = step(succeed); !first) return first.error();
    return std::string("ok");
}

TEST(Error, AResultIsItsValueOrItsCodeAndMessage) {
    auto value = made(true);
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(**value, 7);
    // Calling value() on an rvalue lets the pointer be moved out; a unique_ptr cannot be copied.
    std::unique_ptr<int> taken = std::move(value).value();
    EXPECT_EQ(*taken, 7);

    const auto refused = made(false);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.code(), Kind::taken);
    EXPECT_EQ(refused.message(), base::utf8(u8"已有同名的文件"));
}

TEST(Error, AStatusAndAForwardedErrorKeepTheirCodeAndMessage) {
    EXPECT_TRUE(step(true).ok());
    const auto done = forwarded(true);
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done.value(), "ok");

    const auto failed = forwarded(false);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, Kind::gone);
    EXPECT_EQ(failed.message(), base::utf8(u8"此文件已不在文件夹中。"));

    // With no code given, the default error type supplies Fault::failed.
    const base::Status<> plain = base::fail(u8"无法写入");
    EXPECT_EQ(plain.code(), base::Fault::failed);
    EXPECT_EQ(plain.message(), base::utf8(u8"无法写入"));
}

}  // namespace
