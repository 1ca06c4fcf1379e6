// The slots of the open Download windows, over lock files in a folder of the
// test's own.
#include "downloader/window_slot.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using downloader::WindowSlot;

class WindowSlots : public ::testing::Test {
protected:
    // Must stay above folder, whose initializer reads it: members are initialized in the order of
    // their declaration.
    const testsupport::TemporaryFolder temporary;
    const std::filesystem::path folder = temporary.path();
};

TEST_F(WindowSlots, EachWindowTakesTheFirstFreeSlot) {
    // Held in an optional so that it can be closed by reset() while the second slot stays taken.
    std::optional<WindowSlot> first = WindowSlot::take(folder);
    const WindowSlot second = WindowSlot::take(folder);
    EXPECT_TRUE(first->held());
    EXPECT_EQ(first->number(), 0);
    EXPECT_EQ(second.number(), 1);
    first.reset();
    // The lowest free number is given, not the next unused one: 0 comes back while 1 is still
    // held.
    EXPECT_EQ(WindowSlot::take(folder).number(), 0) << "a closed window's slot is free again";
}

TEST_F(WindowSlots, AProcessThatDiesLetsGoOfItsSlot) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Taken after the fork, so the slot is the child's alone. SIGKILL lets no destructor run,
        // so only the end of the process can release it.
        const WindowSlot slot = WindowSlot::take(folder);
        const char number = static_cast<char>(slot.number());
        (void)!::write(ready[1], &number, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char number = -1;
    // Waits until the child holds its slot; without this the parent could take slot 0 first. The
    // parent's write end is closed by now, so a child that died early gives 0 bytes and not an
    // endless wait.
    ASSERT_EQ(::read(ready[0], &number, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(WindowSlot::take(folder).number(), 1) << "slot 0 is the other process's";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for, since before its end the slot could still be taken.
    EXPECT_EQ(WindowSlot::take(folder).number(), 0);
}

TEST_F(WindowSlots, WithoutAFreeSlotOrAFolderAWindowStillGetsOne) {
    // Keeps every slot held; as the vector grows the slots are moved, which must not let go of
    // them.
    std::vector<WindowSlot> all;
    for (int i = 0; i < WindowSlot::kSlots; ++i) all.push_back(WindowSlot::take(folder));
    EXPECT_EQ(all.back().number(), WindowSlot::kSlots - 1);
    for (const std::filesystem::path& place :
         {folder, folder / "missing", std::filesystem::path()}) {
        // The number stays in range even when nothing is held, so it can be used without asking
        // held() first, but another window may have the same one.
        const WindowSlot extra = WindowSlot::take(place);
        EXPECT_FALSE(extra.held()) << place;
        EXPECT_GE(extra.number(), 0) << place;
        EXPECT_LT(extra.number(), WindowSlot::kSlots) << place;
    }
}

}  // namespace
