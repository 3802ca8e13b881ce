// ZipBuilder: its properties and options record, the module's callbacks and their
// contracts, and the run's bookkeeping. What the library writes is in
// zip_library_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "archive/zip_builder.h"
#include "platform/paths.h"
#include "support/temp_prefix.h"

using namespace vvc::archive;
namespace fs = std::filesystem;

namespace {

// Field reads the 1-based field number of the options record as a little-endian 32-bit value:
// field 2 covers bytes 4..7, and the loop shifts from byte 3 down to byte 0, so bytes 01 00 00 00
// give 1.
std::uint32_t Field(const ZipOptionsImage& image, int field) {
    const std::size_t at = static_cast<std::size_t>(field - 1) * 4;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | image.record[at + static_cast<std::size_t>(i)];
    return v;
}

// Runs the callbacks of zip_run on a ZipBuilder as a run would.
struct RunScope {
    // RunScope sets the shared module state as a run would; the destructor clears currentBuilder
    // so later callbacks cannot reach a destroyed builder.
    explicit RunScope(ZipBuilder& z) {
        zip_run::currentBuilder = &z;
        zip_run::cancelled = false;
        zip_run::passwordGiven = false;
    }
    ~RunScope() { zip_run::currentBuilder = nullptr; }
};

}  // namespace

TEST(ZipBuilderOptions, DefaultsAfterCreation) {
    ZipBuilder z;
    EXPECT_TRUE(z.succeeded());
    EXPECT_EQ(z.zipFile(), "");
    EXPECT_EQ(z.basePath(), "");
    EXPECT_FALSE(z.encrypt());
    EXPECT_FALSE(z.addComment());
    EXPECT_FALSE(z.storeDirectories());
    EXPECT_FALSE(z.storeFolderNames());
    EXPECT_FALSE(z.recurseSubDirs());
    EXPECT_FALSE(z.allowAppend());
    EXPECT_EQ(z.messageLevel(), 2);
    EXPECT_EQ(z.fileSpecCount(), 0);

    const ZipOptionsImage image = MakeZipOptionsImage(z.options());
    // All 32 fields are 0 except 10 and 17, which belong to storeDirectories and storeFolderNames
    // and hold 1 while those properties are false.
    for (int field = 1; field <= 32; ++field) {
        const std::uint32_t expected = (field == 10 || field == 17) ? 1 : 0;
        EXPECT_EQ(Field(image, field), expected) << "field " << field;
    }
    // No base path is set, so the image carries no string data.
    EXPECT_TRUE(image.strings.empty());
}

TEST(ZipBuilderOptions, EachPropertySetsItsFieldAndReadsBack) {
    struct Case {
        const char* name;
        void (ZipBuilder::*set)(bool);
        bool (ZipBuilder::*get)() const;
        int field;
        std::uint32_t whenTrue, whenFalse;
    };
    // whenTrue and whenFalse are swapped for fields 10 and 17, and recurseSubDirs writes 2 rather
    // than 1 when true.
    const Case cases[] = {
        {"encrypt", &ZipBuilder::setEncrypt, &ZipBuilder::encrypt, 6, 1, 0},
        {"includeSystemAndHiddenFiles", &ZipBuilder::setIncludeSystemAndHiddenFiles, &ZipBuilder::includeSystemAndHiddenFiles, 7, 1, 0},
        {"storeVolumeLabel", &ZipBuilder::setStoreVolumeLabel, &ZipBuilder::storeVolumeLabel, 8, 1, 0},
        {"storeDirectories", &ZipBuilder::setStoreDirectories, &ZipBuilder::storeDirectories, 10, 0, 1},
        {"convertCRLFToLF", &ZipBuilder::setConvertCRLFToLF, &ZipBuilder::convertCRLFToLF, 15, 1, 0},
        {"convertLFToCRLF", &ZipBuilder::setConvertLFToCRLF, &ZipBuilder::convertLFToCRLF, 16, 1, 0},
        {"storeFolderNames", &ZipBuilder::setStoreFolderNames, &ZipBuilder::storeFolderNames, 17, 0, 1},
        {"allowAppend", &ZipBuilder::setAllowAppend, &ZipBuilder::allowAppend, 18, 1, 0},
        {"updateOnlyIfNewer", &ZipBuilder::setUpdateOnlyIfNewer, &ZipBuilder::updateOnlyIfNewer, 22, 1, 0},
        {"freshenFiles", &ZipBuilder::setFreshenFiles, &ZipBuilder::freshenFiles, 23, 1, 0},
        {"addComment", &ZipBuilder::setAddComment, &ZipBuilder::addComment, 26, 1, 0},
        {"recurseSubDirs", &ZipBuilder::setRecurseSubDirs, &ZipBuilder::recurseSubDirs, 30, 2, 0},
    };
    for (const Case& c : cases) {
        ZipBuilder z;
        (z.*c.set)(true);
        EXPECT_TRUE((z.*c.get)()) << c.name;
        EXPECT_EQ(Field(MakeZipOptionsImage(z.options()), c.field), c.whenTrue) << c.name;
        (z.*c.set)(false);
        EXPECT_FALSE((z.*c.get)()) << c.name;
        EXPECT_EQ(Field(MakeZipOptionsImage(z.options()), c.field), c.whenFalse) << c.name;
    }
}

// The level is spread over two fields: level 0 sets field 13, level 1 sets field 14, level 2
// leaves both 0; values outside 0..2, such as 3 and -1, keep the previous level.
TEST(ZipBuilderOptions, MessageLevelFieldsAndIgnoredValues) {
    ZipBuilder z;
    z.setMessageLevel(0);
    EXPECT_EQ(z.messageLevel(), 0);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.options()), 13), 1u);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.options()), 14), 0u);
    z.setMessageLevel(3);  // not a level: changes nothing
    EXPECT_EQ(z.messageLevel(), 0);
    z.setMessageLevel(1);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.options()), 13), 0u);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.options()), 14), 1u);
    z.setMessageLevel(-1);
    EXPECT_EQ(z.messageLevel(), 1);
    z.setMessageLevel(2);
    EXPECT_EQ(z.messageLevel(), 2);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.options()), 13), 0u);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.options()), 14), 0u);
}

// A string field holds an address: the image is built with base 0x1000, and field 2 holds that
// base plus the offset of the NUL-terminated text in image.strings; neighbouring fields 1 and 3
// stay 0.
TEST(ZipBuilderOptions, BasePathIsAStringFieldOfTheImage) {
    ZipBuilder z;
    EXPECT_EQ(Field(MakeZipOptionsImage(z.options()), 2), 0u);  // null until set
    z.setBasePath("C:\\cfg");
    const ZipOptionsImage image = MakeZipOptionsImage(z.options(), 0x1000);
    EXPECT_EQ(Field(image, 1), 0u);
    EXPECT_EQ(Field(image, 3), 0u);
    const std::uint32_t at = Field(image, 2) - 0x1000;
    // ASSERT stops the test before an out-of-range offset could be read.
    ASSERT_LT(at, image.strings.size());
    EXPECT_STREQ(reinterpret_cast<const char*>(image.strings.data() + at), "C:\\cfg");
    EXPECT_EQ(z.basePath(), "C:\\cfg");
}

// Spec indexes run from 1 to the count, so both 0 and count plus 1 throw SubscriptOutOfRange.
TEST(ZipBuilderSpecs, NumberedFromOneAndCheckedAtBothEnds) {
    ZipBuilder z;
    z.addFileSpec("*.pem");
    z.addFileSpec("*.ovpn");
    EXPECT_EQ(z.fileSpecCount(), 2);
    EXPECT_EQ(z.fileSpec(1), "*.pem");
    EXPECT_EQ(z.fileSpec(2), "*.ovpn");
    EXPECT_THROW(z.fileSpec(0), SubscriptOutOfRange);
    EXPECT_THROW(z.fileSpec(3), SubscriptOutOfRange);
    z.clearFileSpecs();
    EXPECT_EQ(z.fileSpecCount(), 0);
}

// The print callback always returns 0; texts shorter than 2 or of 1024 bytes or more raise no
// event; slashes become backslashes; and the text ends at the first NUL, so "ab\0cd" with length 5
// gives "ab".
TEST(ZipRunCallbacks, PrintDropsShortAndLongTextsAndConvertsSlashes) {
    ZipBuilder z;
    std::vector<std::string> got;
    z.progress = [&](std::int32_t count, const std::string& message) {
        EXPECT_EQ(count, 1);
        got.push_back(message);
    };
    RunScope scope(z);
    const std::string long1024(1024, 'a'), long1023(1023, 'b');
    EXPECT_EQ(zip_run::ZipPrintCallback("x", 1), 0);
    EXPECT_EQ(zip_run::ZipPrintCallback(long1024.c_str(), 1024), 0);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(zip_run::ZipPrintCallback("/a/b/c", 6), 0);
    EXPECT_EQ(zip_run::ZipPrintCallback(long1023.c_str(), 1023), 0);
    const char withNul[] = "ab\0cd";
    EXPECT_EQ(zip_run::ZipPrintCallback(withNul, 5), 0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "\\a\\b\\c");
    EXPECT_EQ(got[1], long1023);
    EXPECT_EQ(got[2], "ab");
    // Each slash maps to one backslash, so the double slash becomes two backslashes.
    EXPECT_EQ(zip_run::ConvertSlashes("/x//y"), "\\x\\\\y");
}

// The service callback passes text unchanged and starts stop as false; it returns 1 and sets
// cancelled only when the handler sets stop.
TEST(ZipRunCallbacks, ServiceCancelsOnlyWhenTheHandlerSaysSo) {
    ZipBuilder z;
    std::vector<std::string> seen;
    bool cancel = false;
    z.cancelCheck = [&](const std::string& message, bool& stop) {
        EXPECT_FALSE(stop);
        seen.push_back(message);
        stop = cancel;
    };
    RunScope scope(z);
    EXPECT_EQ(zip_run::ZipServiceCallback("a/b", 3), 0);  // no slash conversion here
    EXPECT_EQ(zip_run::ZipServiceCallback("x", 1), 0);    // too short: no event
    EXPECT_FALSE(zip_run::cancelled);
    cancel = true;
    EXPECT_EQ(zip_run::ZipServiceCallback("cd", 2), 1);
    EXPECT_TRUE(zip_run::cancelled);
    EXPECT_EQ(seen, (std::vector<std::string>{"a/b", "cd"}));

    // With no cancelCheck handler the callback returns 0 and the run goes on.
    ZipBuilder silent;  // no handler: go on
    RunScope scope2(silent);
    EXPECT_EQ(zip_run::ZipServiceCallback("cd", 2), 0);
}

// A 304-character answer with two spaces on each side is trimmed to 300 and cut to 255, then
// NUL-terminated at index 255, and nothing past the NUL is written.
TEST(ZipRunCallbacks, CommentIsTrimmedCutTo255AndRefusalsEndTheAsking) {
    ZipBuilder z;
    std::string answer(300, 'c');
    answer = "  " + answer + "  ";
    int events = 0;
    z.commentRequest = [&](std::string& comment, bool& cancel) {
        ++events;
        EXPECT_TRUE(comment.empty());
        EXPECT_FALSE(cancel);
        comment = answer;
    };
    RunScope scope(z);
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(zip_run::ZipCommentCallback(buffer), 0);
    EXPECT_EQ(std::string(buffer, 255), std::string(255, 'c'));
    EXPECT_EQ(buffer[255], '\0');
    EXPECT_EQ(buffer[256], 'x');  // nothing beyond the NUL

    // A blank answer returns 1, leaves the buffer untouched and sets cancelled; after that, both
    // the comment and password callbacks return 1 without raising an event, so events ends at 2.
    answer = "   ";  // only spaces: no comment, and the run asks nothing more
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(zip_run::ZipCommentCallback(buffer), 1);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_TRUE(zip_run::cancelled);
    answer = "late";
    EXPECT_EQ(zip_run::ZipCommentCallback(buffer), 1);
    char pw[16] = {};
    EXPECT_EQ(zip_run::ZipPasswordCallback(pw, 16, 0, 0), 1);
    EXPECT_EQ(events, 2);
}

// The trimmed answer is copied and the rest of lMax is padded with NULs: "secret" plus four NULs
// for a size of 10, with byte 10 untouched.
TEST(ZipRunCallbacks, PasswordFillsTheBufferAndLaterRequestsConfirm) {
    ZipBuilder z;
    std::string answer = " secret ";
    std::vector<bool> confirms;
    std::vector<std::int32_t> sizes;
    z.passwordRequest = [&](std::string& password, std::int32_t lMax, bool confirm, bool& cancel) {
        EXPECT_TRUE(password.empty());
        EXPECT_FALSE(cancel);
        sizes.push_back(lMax);
        confirms.push_back(confirm);
        password = answer;
    };
    RunScope scope(z);
    char buffer[12];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(zip_run::ZipPasswordCallback(buffer, 10, 0, 0), 0);
    EXPECT_EQ(std::string(buffer, 10), std::string("secret\0\0\0\0", 10));
    EXPECT_EQ(buffer[10], 'x');
    EXPECT_TRUE(zip_run::passwordGiven);

    // Thirteen characters into a size of 10: the first ten are copied and no terminator is
    // written.
    answer = "0123456789abc";  // longer than the buffer: fills it, no NUL
    EXPECT_EQ(zip_run::ZipPasswordCallback(buffer, 10, 0, 0), 0);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(buffer[10], 'x');

    // With lMax 300 the 13 characters are followed by NULs only up to index 255, so at most 256
    // bytes are written.
    std::vector<char> big(300, 'x');  // positions beyond 255 are never written
    EXPECT_EQ(zip_run::ZipPasswordCallback(big.data(), 300, 0, 0), 0);
    EXPECT_EQ(big[13], '\0');
    EXPECT_EQ(big[255], '\0');
    EXPECT_EQ(big[256], 'x');

    // Only the first request asks without confirm; once passwordGiven is set, later requests
    // confirm, and the handler sees lMax unchanged even when it exceeds 256.
    EXPECT_EQ(confirms, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{10, 10, 300}));

    // A blank answer returns 1, and the next call also returns 1 without an event, so only one of
    // these two calls reaches the handler.
    answer = "  ";  // only spaces: none, and no more events this run
    EXPECT_EQ(zip_run::ZipPasswordCallback(buffer, 10, 0, 0), 1);
    EXPECT_EQ(zip_run::ZipPasswordCallback(buffer, 10, 0, 0), 1);
    EXPECT_EQ(confirms.size(), 4u);
}

// A handler that sets cancel returns 1 even with a password filled in; the buffer keeps its zeroes
// and passwordGiven stays false.
TEST(ZipRunCallbacks, CancelledPasswordAndThrowingHandlers) {
    ZipBuilder z;
    z.passwordRequest = [](std::string& password, std::int32_t, bool, bool& cancel) {
        password = "given";
        cancel = true;
    };
    {
        RunScope scope(z);
        char buffer[8] = {};
        EXPECT_EQ(zip_run::ZipPasswordCallback(buffer, 8, 0, 0), 1);
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_FALSE(zip_run::passwordGiven);
    }
    // A handler that fails half-way: the callback goes on with what it has.
    z.passwordRequest = [](std::string& password, std::int32_t, bool, bool&) {
        password = "part";
        throw std::runtime_error("boom");
    };
    z.progress = [](std::int32_t, const std::string&) { throw std::runtime_error("boom"); };
    RunScope scope(z);
    char buffer[8] = {};
    EXPECT_EQ(zip_run::ZipPasswordCallback(buffer, 8, 0, 0), 0);
    EXPECT_STREQ(buffer, "part");
    EXPECT_EQ(zip_run::ZipPrintCallback("hello", 5), 0);
}

// zip() clears cancelled and passwordGiven and points currentBuilder at this builder, which stays
// set after the run; *.none matches nothing, so the run fails.
TEST(ZipBuilderRun, ResetsModuleStateAndKeepsCurrentBuilder) {
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\cfg");
    ZipBuilder z;
    z.setZipFile("C:\\out.zip");
    z.setBasePath("C:\\cfg");
    z.addFileSpec("*.none");
    zip_run::cancelled = true;
    zip_run::passwordGiven = true;
    const fs::path cwd = fs::current_path();
    z.zip();
    EXPECT_FALSE(z.succeeded());  // nothing matched
    EXPECT_EQ(zip_run::currentBuilder, &z);
    EXPECT_FALSE(zip_run::cancelled);
    EXPECT_FALSE(zip_run::passwordGiven);
    EXPECT_EQ(fs::current_path(), cwd);  // the base folder is never made the current one
}

// A relative archive name and relative file specs are taken from the base folder,
// without making it the current folder.
TEST(ZipBuilderRun, RelativeNamesAreFoundFromTheBaseFolder) {
    // The working folder is moved elsewhere, so finding out.zip under cfg shows the relative name
    // is resolved against the base path.
    vvc::test::TempPrefix prefix;
    prefix.put("C:\\cfg\\a.pem", "A");
    prefix.mkdir("C:\\elsewhere");
    fs::current_path(prefix.native("C:\\elsewhere"));
    ZipBuilder z;
    z.setZipFile("out.zip");
    z.setBasePath("C:\\cfg");
    z.addFileSpec("*.pem");
    z.zip();
    EXPECT_TRUE(z.succeeded());
    EXPECT_TRUE(prefix.exists("C:\\cfg\\out.zip"));
    EXPECT_FALSE(prefix.exists("C:\\elsewhere\\out.zip"));
    EXPECT_EQ(fs::current_path(), prefix.native("C:\\elsewhere"));
}

// A base path of only spaces counts as none, and the run uses the current directory, yet the image
// keeps the three spaces and their NUL untrimmed.
TEST(ZipBuilderRun, BlankBasePathLeavesTheCurrentDirectory) {
    vvc::test::TempPrefix prefix;
    prefix.put("C:\\here\\a.pem", "A");
    fs::current_path(prefix.native("C:\\here"));
    ZipBuilder z;
    z.setZipFile("C:\\out.zip");
    z.setBasePath("   ");
    z.addFileSpec("*.pem");
    z.zip();
    EXPECT_TRUE(z.succeeded());
    EXPECT_EQ(fs::current_path(), prefix.native("C:\\here"));
    EXPECT_EQ(MakeZipOptionsImage(z.options()).strings, (std::vector<std::uint8_t>{' ', ' ', ' ', 0}));
}

// 1022 specs reach the library, which emits messages while finding nothing; the 1023rd makes zip
// throw SubscriptOutOfRange before any library call.
TEST(ZipBuilderRun, AtMost1022FileSpecs) {
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\cfg");
    ZipBuilder z;
    z.setZipFile("C:\\out.zip");
    z.setBasePath("C:\\cfg");
    int messages = 0;
    z.progress = [&](std::int32_t, const std::string&) { ++messages; };
    for (int i = 0; i < 1022; ++i) z.addFileSpec("n" + std::to_string(i) + ".none");
    z.zip();  // the library runs (and finds nothing)
    EXPECT_FALSE(z.succeeded());
    EXPECT_GT(messages, 0);

    messages = 0;
    z.addFileSpec("one.more");
    EXPECT_THROW(z.zip(), SubscriptOutOfRange);
    EXPECT_EQ(messages, 0);  // the library was never called
    EXPECT_FALSE(z.succeeded());
    // deleteEntries throws for the same count and leaves options().deleteEntries at 0.
    EXPECT_THROW(z.deleteEntries(), SubscriptOutOfRange);
    EXPECT_EQ(z.options().deleteEntries, 0);
}

// A base path that does not exist throws FileError and leaves succeeded false.
TEST(ZipBuilderRun, MissingBasePathRaisesAndFails) {
    vvc::test::TempPrefix prefix;
    ZipBuilder z;
    z.setZipFile("C:\\out.zip");
    z.setBasePath("C:\\nowhere");
    z.addFileSpec("*.pem");
    EXPECT_THROW(z.zip(), vvc::FileError);
    EXPECT_FALSE(z.succeeded());
}
