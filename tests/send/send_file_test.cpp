/*
 * Checks opening a file for sending, and the text derived from its name for HTTP headers and HTML.
 * The fixture writes small files into a temporary folder, opens them with openSendFile and reads
 * them back through the descriptor, so a path that later leads elsewhere does not matter. The
 * header and HTML helpers take plain strings and need no folder.
 */
#include "send/send_file.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

namespace sending {
namespace {

namespace fs = std::filesystem;

class SendFileTest : public ::testing::Test {
protected:
    // The stream is a temporary, so the bytes are flushed and the file closed before the path is
    // returned. Writing a name again truncates the file and replaces its content.
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return folder_ / name;
    }
    // pread takes its offset with the call, so repeated reads start at 0 and leave the
    // descriptor's position alone. A short read fails the expectation.
    static std::string readAll(const SendFile& file) {
        std::string bytes(file.size(), '\0');
        EXPECT_EQ(::pread(file.descriptor(), bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
        return bytes;
    }
    // Declared before folder_, which is initialised from its path.
    testsupport::TemporaryFolder temporary_;
    fs::path folder_ = temporary_.path();
};

TEST_F(SendFileTest, ServesWhatWasOpenedAfterARenameAndALinkInItsPlace) {
    const fs::path path = write("ring.m4r", "first bytes");
    const fs::path other = write("other.m4r", "planted bytes, longer");
    base::Result<SendFile> opened = openSendFile(path);
    ASSERT_TRUE(opened) << opened.message();
    fs::rename(path, folder_ / "moved.m4r");
    fs::create_symlink(other, path);
    // The path now leads to 21 planted bytes, while the descriptor still holds the renamed file
    // with its 11.
    EXPECT_EQ(readAll(*opened), "first bytes");
    EXPECT_EQ(opened->size(), 11u);
    EXPECT_EQ(opened->name(), "ring.m4r");
    // A duplicate reads the same file, and outlives the first.
    std::optional<SendFile> copy = opened->duplicate();
    // ASSERT rather than EXPECT, as the optional is dereferenced below.
    ASSERT_TRUE(copy);
    { const SendFile first = std::move(opened).value(); }  // the first one closed
    EXPECT_EQ(readAll(*copy), "first bytes");
}

TEST_F(SendFileTest, RefusesALinkAFolderAndAMissingFile) {
    const fs::path target = write("target.mp3", "x");
    fs::create_symlink(target, folder_ / "link.mp3");
    fs::create_directory(folder_ / "folder.mp3");
    ::mkfifo((folder_ / "pipe.mp3").c_str(), 0600);
    // Opening a pipe for reading normally blocks until a writer comes. None comes here, so the
    // refusal has to come without waiting.
    for (const char* name : {"link.mp3", "folder.mp3", "missing.mp3", "pipe.mp3"}) {
        const base::Result<SendFile> opened = openSendFile(folder_ / name);
        EXPECT_FALSE(opened) << name;
        EXPECT_FALSE(opened.message().empty()) << name;
    }
}

TEST_F(SendFileTest, SaysWhyItCannotOpenInChineseWhateverTheLocale) {
    const fs::path file = write("song.mp3", "x");
    // song.mp3 is a regular file, so a path below it fails as not a directory. A name of 300
    // letters is over the 255 bytes that common file systems allow.
    const struct {
        fs::path path;
        std::string said;
    } cases[] = {
        {folder_ / "missing.mp3", reinterpret_cast<const char*>(u8"文件不存在")},
        {file / "inside.mp3", reinterpret_cast<const char*>(u8"路径里有一段不是文件夹")},
        {folder_ / std::string(300, 'a'), reinterpret_cast<const char*>(u8"文件名太长")},
    };
    for (const auto& c : cases) {
        const base::Result<SendFile> opened = openSendFile(c.path);
        EXPECT_FALSE(opened) << c.path;
        EXPECT_EQ(opened.message(), c.said) << c.path;
    }
}

TEST_F(SendFileTest, TagChangesWithTheFile) {
    const fs::path path = write("a.ogg", "one");
    const std::string first = openSendFile(path)->etag();
    // The new content has 5 bytes against 3, so the two versions differ in size even where the
    // clock is too coarse to tell the writes apart.
    write("a.ogg", "three");
    const std::string second = openSendFile(path)->etag();
    EXPECT_NE(first, second);
    // HTTP wants an entity tag in double quotes; a leading quote also means that it is not a weak
    // W/ tag.
    EXPECT_EQ(first.front(), '"');
    EXPECT_EQ(first.back(), '"');
}

TEST(ContentType, ByExtensionInAnyCase) {
    // The last extension decides, so a.mp3.exe is not audio. An unknown or missing extension falls
    // back to plain bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"a.m4r", "audio/mp4"},
        {"a.M4R", "audio/mp4"},
        {"a.m4a", "audio/mp4"},
        {"a.ogg", "audio/ogg"},
        {"a.mp3", "audio/mpeg"},
        {"a.Wav", "audio/wav"},
        {"a.flac", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
        {"a.mp3.exe", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(contentTypeOf(name), type) << name;
}

TEST(ContentDisposition, CarriesTheUtf8NameAndAnAsciiFallback) {
    // The fallback drops what is not ASCII: "Love 爱" leaves "Love" without its trailing space, and
    // a stem with nothing left becomes "ringtone". Quote, backslash, semicolon, percent and line
    // breaks are dropped there too and percent-encoded in filename*, since a raw CR LF would end
    // the header line.
    const std::pair<std::string, std::string> cases[] = {
        {"ring.m4r", "attachment; filename=\"ring.m4r\"; filename*=UTF-8''ring.m4r"},
        {reinterpret_cast<const char*>(u8"铃声.m4r"),
         "attachment; filename=\"ringtone.m4r\"; filename*=UTF-8''%E9%93%83%E5%A3%B0.m4r"},
        {reinterpret_cast<const char*>(u8"Love 爱.mp3"),
         "attachment; filename=\"Love.mp3\"; filename*=UTF-8''Love%20%E7%88%B1.mp3"},
        {"a\"b\\c;d%e\r\n.ogg",
         "attachment; filename=\"abcde.ogg\"; "
         "filename*=UTF-8''a%22b%5Cc%3Bd%25e%0D%0A.ogg"},
    };
    for (const auto& [name, header] : cases) EXPECT_EQ(contentDisposition(name), header);
}

TEST(HtmlEscaped, EscapesWhatCouldEndAnAttributeOrOpenATag) {
    // The ampersands of the replacements must not be escaped again, or &lt; would come out as
    // &amp;lt;.
    EXPECT_EQ(htmlEscaped("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

}  // namespace
}  // namespace sending
