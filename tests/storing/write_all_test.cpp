// Writing a whole buffer: through a pipe that takes it in pieces, and to a
// descriptor that refuses it.
#include "storing/write_all.h"

#include "base/worker.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

namespace storing {
namespace {

TEST(WriteAll, APipeTakesTheWholeBufferInPieces) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Larger than a pipe holds, so the writes come back short and go on.
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::string read;
    base::Worker reader;
    ASSERT_TRUE(reader.start("pipe-reader", [&](std::stop_token) {
        char piece[4096];
        ssize_t n;
        while ((n = ::read(ends[0], piece, sizeof piece)) > 0) read.append(piece, size_t(n));
    }));
    EXPECT_TRUE(writeAll(ends[1], bytes));
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(read, bytes);
}

TEST(WriteAll, ARefusedWriteIsFalse) {
    const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(writeAll(readOnly, "x"));
    ::close(readOnly);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(writeAll(ends[1], "nobody reads this"));
    ::close(ends[1]);
}

TEST(WriteAll, NothingToWriteIsDone) { EXPECT_TRUE(writeAll(-1, "")); }

}  // namespace
}  // namespace storing
