// Letting go of a file's unwritten pages: they leave the resident set and
// read back as the file's bytes; a written page is never lost.
#include "platform/memory.h"
#include "temporary_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// 64 pages of 4096 bytes, 256 KiB.
constexpr size_t kSize = 64 * 4096;

// A file of kSize bytes that are not zero, and its mapping.
struct MappedFile {
    const testsupport::TemporaryFolder folder;
    fs::path path;
    std::string bytes;
    char* data = nullptr;

    MappedFile(const std::string& name, int protection) {
        // 4096 leaves 2 when divided by 23, so each page starts two letters further on than the
        // one before, and neighbouring pages swapped on reading back would show.
        for (size_t i = 0; i < kSize; ++i) bytes.push_back(static_cast<char>('a' + i % 23));
        path = folder.file(name, bytes);
        const int fd = ::open(path.c_str(), O_RDONLY);
        // A private mapping keeps writes in memory, never in the file, so a written page that was
        // dropped would come back with the file's old bytes. The result is not checked here; tests
        // assert it before they touch the data.
        data = static_cast<char*>(::mmap(nullptr, kSize, protection, MAP_PRIVATE, fd, 0));
        ::close(fd);
    }
    ~MappedFile() { ::munmap(data, kSize); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    void touchAll() const {
        // Volatile keeps the compiler from leaving out the reads, which bring one page after
        // another into memory.
        volatile char sum = 0;
        for (size_t i = 0; i < kSize; i += 4096) sum = static_cast<char>(sum + data[i]);
    }
    // The resident KiB of the mapping, from the system's own account.
    long residentKiB() const {
        std::ifstream smaps("/proc/self/smaps");
        bool inside = false;
        for (std::string line; std::getline(smaps, line);) {
            uintptr_t start = 0;
            uintptr_t end = 0;
            // Only the line that opens a mapping starts with two hex addresses; with at most 16
            // digits in the first, its dash comes before position 17.
            if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find('-') < 17) {
                inside = start == reinterpret_cast<uintptr_t>(data);
                continue;
            }
            if (inside && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
        }
        // A mapping that is not found gives -1, so it cannot pass for one with 0 KiB resident.
        return -1;
    }
};

TEST(ReleaseUnwrittenPages, AReadOnlyMappingLeavesTheResidentSetAndReadsBackWhole) {
    MappedFile file("quorvel-readonly", PROT_READ);
    ASSERT_NE(file.data, MAP_FAILED);
    file.touchAll();
    ASSERT_GE(file.residentKiB(), 4);
    EXPECT_GE(platform::releaseUnwrittenPagesOf(file.path.filename().string()), 4);
    // Read before the comparison below, which brings the pages back into memory.
    EXPECT_EQ(file.residentKiB(), 0);
    EXPECT_EQ(std::string(file.data, kSize), file.bytes);
}

TEST(ReleaseUnwrittenPages, AMappingWithAWrittenPageKeepsEveryPage) {
    // Written, then made read-only, as a library's relocated data is.
    MappedFile file("quorvel-written", PROT_READ | PROT_WRITE);
    ASSERT_NE(file.data, MAP_FAILED);
    file.touchAll();
    // The file holds only the letters a to w, with a k at this place, so a lost write would show.
    file.data[5 * 4096] = '#';
    ASSERT_EQ(::mprotect(file.data, kSize, PROT_READ), 0);
    EXPECT_EQ(platform::releaseUnwrittenPagesOf(file.path.filename().string()), 0);
    EXPECT_EQ(file.data[5 * 4096], '#');
    EXPECT_GT(file.residentKiB(), 0);
}

TEST(ReleaseUnwrittenPages, AWritableMappingIsLeftAlone) {
    MappedFile file("quorvel-writable", PROT_READ | PROT_WRITE);
    ASSERT_NE(file.data, MAP_FAILED);
    file.touchAll();
    // No page was written, but the mapping still allows writing, and that alone must keep it.
    EXPECT_EQ(platform::releaseUnwrittenPagesOf(file.path.filename().string()), 0);
    EXPECT_GT(file.residentKiB(), 0);
}

TEST(ReleaseUnwrittenPages, NoSuchFileReleasesNothing) {
    EXPECT_EQ(platform::releaseUnwrittenPagesOf("quorvel-no-such-file-mapped"), 0);
}

}  // namespace
