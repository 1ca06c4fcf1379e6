// The one definition of a download's work file and record: the names beside
// a target read back as what they stand for, and the record's layout, torn
// or hostile texts and files that are not records.
#include "work_file/work_file.h"
#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <string>

namespace {

namespace fs = std::filesystem;

// Takes each target to its hidden names and back through workFileOf, for the usual work name and
// for a fresh one with a random-looking ending.
TEST(WorkFileNames, EveryHiddenNameReadsBackAsItsTarget) {
    // A hashed name no longer holds the target's text, so reading it back gives an empty target.
    // The two lengths around NAME_MAX - 16 pin the point where hashing begins.
    const struct {
        std::string target;
        bool hashed;
    } cases[] = {
        {"song.mp3", false},
        {"晨曦花开DJ版.mp3", false},
        {"a.xltd.mp3", false},
        {std::string(NAME_MAX - 17, 'x'), false},
        {std::string(NAME_MAX - 16, 'x'), true},  // no room left for the additions
        {std::string(NAME_MAX, 'y'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.size());
        const work_file::HiddenNames names = work_file::hiddenNamesFor(c.target);
        EXPECT_EQ(names.record, names.work + ".rec");
        EXPECT_EQ(names.record, work_file::recordNameOf(names.work));
        // Every name beside the target fits where the target's does.
        EXPECT_LE(names.record.size() + 4, static_cast<size_t>(NAME_MAX));
        EXPECT_LE(names.work.size() + work_file::kFreshSuffix, static_cast<size_t>(NAME_MAX));
        const auto usual = work_file::workFileOf(names.work);
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(usual.has_value());
        EXPECT_EQ(usual->target, c.hashed ? "" : c.target);
        EXPECT_FALSE(usual->fresh);
        // Six letters and digits after the work name make a fresh name.
        const std::string fresh = names.work + "aB3xY9";
        EXPECT_TRUE(work_file::isFreshName(fresh, names.work));
        const auto other = work_file::workFileOf(fresh);
        ASSERT_TRUE(other.has_value());
        EXPECT_TRUE(other->fresh);
        EXPECT_EQ(other->target, usual->target);
        // Its record, and the same name with another ending, are no work files.
        EXPECT_FALSE(work_file::workFileOf(names.record).has_value());
        // One ending has a character that is neither letter nor digit, the other has only five
        // characters.
        EXPECT_FALSE(work_file::isFreshName(names.work + "aB3x-9", names.work));
        EXPECT_FALSE(work_file::isFreshName(names.work + "aB3xY", names.work));
    }
    // A plain name, the ending without a target, a hidden file of another kind, a record and a
    // lone dot.
    for (const char* name : {"song.mp3", ".xltd", ".hidden", ".song.mp3.xltd.rec", "."})
        EXPECT_FALSE(work_file::workFileOf(name).has_value()) << name;
}

// The address and validator hold spaces, quotes and newlines, which a format split at lines or
// blanks would break. The ranges are out of order and two of them overlap.
work_file::Record sample() {
    return {"http://127.0.0.1:1/a b\n\"c\".mp3",
            "etag \"x\"\nlast",
            5'000'000,
            {{2'500'000, 3'000'000}, {0, 1'000'000}, {900'000, 1'200'000}}};
}

TEST(WorkFileRecord, ReadsBackWhatItWritesAndNothingTorn) {
    const std::string text = work_file::formatRecord(sample());
    const auto read = work_file::parseRecord(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->address, sample().address);
    EXPECT_EQ(read->validator, sample().validator);
    EXPECT_EQ(read->total, sample().total);
    // The ranges come back in the order they were written, neither sorted nor merged. Only
    // doneBytes joins them: 0 to 1'200'000 and 2'500'000 to 3'000'000 give 1'700'000, where a
    // plain sum would give 1'800'000.
    EXPECT_EQ(read->done, sample().done);
    // Overlapping ranges count each byte once.
    EXPECT_EQ(work_file::doneBytes(*read), 1'700'000u);
    // Each shorter beginning of the text, the empty one included, must be refused, so a record
    // whose writing was interrupted is not taken for a whole one.
    for (size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_FALSE(work_file::parseRecord(text.substr(0, cut)).has_value()) << cut;
    EXPECT_FALSE(work_file::parseRecord(text + "x").has_value());

    // Each text breaks one rule of the format. The address count of 99 has a single character
    // behind it, and the twenty-digit total is more than 64 bits can hold.
    const struct {
        const char* what;
        std::string text;
    } hostile[] = {
        {"another format", "quorvel-resume 2\naddress 0 \nvalidator 0 \ntotal 1\nend\n"},
        {"a range past the total",
         "quorvel-resume 1\naddress 0 \nvalidator 0 \ntotal 10\n"
         "done 0 11\nend\n"},
        {"an empty range", "quorvel-resume 1\naddress 0 \nvalidator 0 \ntotal 10\ndone 5 5\nend\n"},
        {"a count past the text", "quorvel-resume 1\naddress 99 x\nvalidator 0 \ntotal 1\nend\n"},
        {"a number too large",
         "quorvel-resume 1\naddress 0 \nvalidator 0 \n"
         "total 99999999999999999999\nend\n"},
        {"a sign", "quorvel-resume 1\naddress 0 \nvalidator 0 \ntotal -1\nend\n"},
        {"too long", "quorvel-resume 1\naddress 0 \nvalidator 0 \ntotal 1\n" +
                         std::string(work_file::kMostRecordBytes, '\n') + "end\n"},
    };
    for (const auto& c : hostile) EXPECT_FALSE(work_file::parseRecord(c.text)) << c.what;
}

// The plain record is read first, which shows that its content is good. The link to it is then
// refused for being a link, not for what it holds.
TEST(WorkFileRecord, ReadsOnlyAPlainFile) {
    testsupport::TemporaryFolder folder;
    const fs::path record = folder.path() / ".a.mp3.xltd.rec";
    testsupport::writeBytes(record, work_file::formatRecord(sample()));
    ASSERT_TRUE(work_file::readRecord(record).has_value());
    EXPECT_EQ(work_file::readRecord(record)->done, sample().done);
    // A link to a record, a FIFO (never waited on), a folder, nothing.
    fs::create_symlink(record, folder.path() / "link.rec");
    EXPECT_FALSE(work_file::readRecord(folder.path() / "link.rec").has_value());
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that did not
    // guard against this would hang the test here.
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.rec").c_str(), 0600), 0);
    EXPECT_FALSE(work_file::readRecord(folder.path() / "fifo.rec").has_value());
    fs::create_directory(folder.path() / "folder.rec");
    EXPECT_FALSE(work_file::readRecord(folder.path() / "folder.rec").has_value());
    EXPECT_FALSE(work_file::readRecord(folder.path() / "none.rec").has_value());
}

}  // namespace
