// cZip: its properties and options record, the module's callbacks and their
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

std::uint32_t Field(const ZipOptionsImage& image, int field) {
    const std::size_t at = static_cast<std::size_t>(field - 1) * 4;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | image.record[at + static_cast<std::size_t>(i)];
    return v;
}

// Runs the callbacks of mZip on a cZip as a run would.
struct RunScope {
    explicit RunScope(cZip& z) {
        mZip::CurrentZip = &z;
        mZip::ZipCancelled = false;
        mZip::PasswordAsked = false;
    }
    ~RunScope() { mZip::CurrentZip = nullptr; }
};

}  // namespace

TEST(cZipOptions, DefaultsAfterCreation) {
    cZip z;
    EXPECT_TRUE(z.Success());
    EXPECT_EQ(z.ZipFile(), "");
    EXPECT_EQ(z.BasePath(), "");
    EXPECT_FALSE(z.Encrypt());
    EXPECT_FALSE(z.AddComment());
    EXPECT_FALSE(z.StoreDirectories());
    EXPECT_FALSE(z.StoreFolderNames());
    EXPECT_FALSE(z.RecurseSubDirs());
    EXPECT_FALSE(z.AllowAppend());
    EXPECT_EQ(z.MessageLevel(), 2);
    EXPECT_EQ(z.FileSpecCount(), 0);

    const ZipOptionsImage image = MakeZipOptionsImage(z.Options());
    for (int field = 1; field <= 32; ++field) {
        const std::uint32_t expected = (field == 10 || field == 17) ? 1 : 0;
        EXPECT_EQ(Field(image, field), expected) << "field " << field;
    }
    EXPECT_TRUE(image.strings.empty());
}

TEST(cZipOptions, EachPropertySetsItsFieldAndReadsBack) {
    struct Case {
        const char* name;
        void (cZip::*set)(bool);
        bool (cZip::*get)() const;
        int field;
        std::uint32_t whenTrue, whenFalse;
    };
    const Case cases[] = {
        {"Encrypt", &cZip::Encrypt, &cZip::Encrypt, 6, 1, 0},
        {"IncludeSystemAndHiddenFiles", &cZip::IncludeSystemAndHiddenFiles, &cZip::IncludeSystemAndHiddenFiles, 7, 1, 0},
        {"StoreVolumeLabel", &cZip::StoreVolumeLabel, &cZip::StoreVolumeLabel, 8, 1, 0},
        {"StoreDirectories", &cZip::StoreDirectories, &cZip::StoreDirectories, 10, 0, 1},
        {"ConvertCRLFToLF", &cZip::ConvertCRLFToLF, &cZip::ConvertCRLFToLF, 15, 1, 0},
        {"ConvertLFToCRLF", &cZip::ConvertLFToCRLF, &cZip::ConvertLFToCRLF, 16, 1, 0},
        {"StoreFolderNames", &cZip::StoreFolderNames, &cZip::StoreFolderNames, 17, 0, 1},
        {"AllowAppend", &cZip::AllowAppend, &cZip::AllowAppend, 18, 1, 0},
        {"UpdateOnlyIfNewer", &cZip::UpdateOnlyIfNewer, &cZip::UpdateOnlyIfNewer, 22, 1, 0},
        {"FreshenFiles", &cZip::FreshenFiles, &cZip::FreshenFiles, 23, 1, 0},
        {"AddComment", &cZip::AddComment, &cZip::AddComment, 26, 1, 0},
        {"RecurseSubDirs", &cZip::RecurseSubDirs, &cZip::RecurseSubDirs, 30, 2, 0},
    };
    for (const Case& c : cases) {
        cZip z;
        (z.*c.set)(true);
        EXPECT_TRUE((z.*c.get)()) << c.name;
        EXPECT_EQ(Field(MakeZipOptionsImage(z.Options()), c.field), c.whenTrue) << c.name;
        (z.*c.set)(false);
        EXPECT_FALSE((z.*c.get)()) << c.name;
        EXPECT_EQ(Field(MakeZipOptionsImage(z.Options()), c.field), c.whenFalse) << c.name;
    }
}

TEST(cZipOptions, MessageLevelFieldsAndIgnoredValues) {
    cZip z;
    z.MessageLevel(0);
    EXPECT_EQ(z.MessageLevel(), 0);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.Options()), 13), 1u);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.Options()), 14), 0u);
    z.MessageLevel(3);  // not a level: changes nothing
    EXPECT_EQ(z.MessageLevel(), 0);
    z.MessageLevel(1);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.Options()), 13), 0u);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.Options()), 14), 1u);
    z.MessageLevel(-1);
    EXPECT_EQ(z.MessageLevel(), 1);
    z.MessageLevel(2);
    EXPECT_EQ(z.MessageLevel(), 2);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.Options()), 13), 0u);
    EXPECT_EQ(Field(MakeZipOptionsImage(z.Options()), 14), 0u);
}

TEST(cZipOptions, BasePathIsAStringFieldOfTheImage) {
    cZip z;
    EXPECT_EQ(Field(MakeZipOptionsImage(z.Options()), 2), 0u);  // null until set
    z.BasePath("C:\\cfg");
    const ZipOptionsImage image = MakeZipOptionsImage(z.Options(), 0x1000);
    EXPECT_EQ(Field(image, 1), 0u);
    EXPECT_EQ(Field(image, 3), 0u);
    const std::uint32_t at = Field(image, 2) - 0x1000;
    ASSERT_LT(at, image.strings.size());
    EXPECT_STREQ(reinterpret_cast<const char*>(image.strings.data() + at), "C:\\cfg");
    EXPECT_EQ(z.BasePath(), "C:\\cfg");
}

TEST(cZipSpecs, NumberedFromOneAndCheckedAtBothEnds) {
    cZip z;
    z.AddFileSpec("*.pem");
    z.AddFileSpec("*.ovpn");
    EXPECT_EQ(z.FileSpecCount(), 2);
    EXPECT_EQ(z.FileSpec(1), "*.pem");
    EXPECT_EQ(z.FileSpec(2), "*.ovpn");
    EXPECT_THROW(z.FileSpec(0), SubscriptOutOfRange);
    EXPECT_THROW(z.FileSpec(3), SubscriptOutOfRange);
    z.ClearFileSpecs();
    EXPECT_EQ(z.FileSpecCount(), 0);
}

TEST(mZipCallbacks, PrintDropsShortAndLongTextsAndConvertsSlashes) {
    cZip z;
    std::vector<std::string> got;
    z.Progress = [&](std::int32_t lCount, const std::string& sMsg) {
        EXPECT_EQ(lCount, 1);
        got.push_back(sMsg);
    };
    RunScope scope(z);
    const std::string long1024(1024, 'a'), long1023(1023, 'b');
    EXPECT_EQ(mZip::ZipPrintCallback("x", 1), 0);
    EXPECT_EQ(mZip::ZipPrintCallback(long1024.c_str(), 1024), 0);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(mZip::ZipPrintCallback("/a/b/c", 6), 0);
    EXPECT_EQ(mZip::ZipPrintCallback(long1023.c_str(), 1023), 0);
    const char withNul[] = "ab\0cd";
    EXPECT_EQ(mZip::ZipPrintCallback(withNul, 5), 0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "\\a\\b\\c");
    EXPECT_EQ(got[1], long1023);
    EXPECT_EQ(got[2], "ab");
    EXPECT_EQ(mZip::ConvertSlashes("/x//y"), "\\x\\\\y");
}

TEST(mZipCallbacks, ServiceCancelsOnlyWhenTheHandlerSaysSo) {
    cZip z;
    std::vector<std::string> seen;
    bool cancel = false;
    z.Cancel = [&](const std::string& sMsg, bool& bCancel) {
        EXPECT_FALSE(bCancel);
        seen.push_back(sMsg);
        bCancel = cancel;
    };
    RunScope scope(z);
    EXPECT_EQ(mZip::ZipServiceCallback("a/b", 3), 0);  // no slash conversion here
    EXPECT_EQ(mZip::ZipServiceCallback("x", 1), 0);    // too short: no event
    EXPECT_FALSE(mZip::ZipCancelled);
    cancel = true;
    EXPECT_EQ(mZip::ZipServiceCallback("cd", 2), 1);
    EXPECT_TRUE(mZip::ZipCancelled);
    EXPECT_EQ(seen, (std::vector<std::string>{"a/b", "cd"}));

    cZip silent;  // no handler: go on
    RunScope scope2(silent);
    EXPECT_EQ(mZip::ZipServiceCallback("cd", 2), 0);
}

TEST(mZipCallbacks, CommentIsTrimmedCutTo255AndRefusalsEndTheAsking) {
    cZip z;
    std::string answer(300, 'c');
    answer = "  " + answer + "  ";
    int events = 0;
    z.CommentRequest = [&](std::string& sComment, bool& bCancel) {
        ++events;
        EXPECT_TRUE(sComment.empty());
        EXPECT_FALSE(bCancel);
        sComment = answer;
    };
    RunScope scope(z);
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(mZip::ZipCommentCallback(buffer), 0);
    EXPECT_EQ(std::string(buffer, 255), std::string(255, 'c'));
    EXPECT_EQ(buffer[255], '\0');
    EXPECT_EQ(buffer[256], 'x');  // nothing beyond the NUL

    answer = "   ";  // only spaces: no comment, and the run asks nothing more
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(mZip::ZipCommentCallback(buffer), 1);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_TRUE(mZip::ZipCancelled);
    answer = "late";
    EXPECT_EQ(mZip::ZipCommentCallback(buffer), 1);
    char pw[16] = {};
    EXPECT_EQ(mZip::ZipPasswordCallback(pw, 16, 0, 0), 1);
    EXPECT_EQ(events, 2);
}

TEST(mZipCallbacks, PasswordFillsTheBufferAndLaterRequestsConfirm) {
    cZip z;
    std::string answer = " secret ";
    std::vector<bool> confirms;
    std::vector<std::int32_t> sizes;
    z.PasswordRequest = [&](std::string& sPassword, std::int32_t lMax, bool bConfirm, bool& bCancel) {
        EXPECT_TRUE(sPassword.empty());
        EXPECT_FALSE(bCancel);
        sizes.push_back(lMax);
        confirms.push_back(bConfirm);
        sPassword = answer;
    };
    RunScope scope(z);
    char buffer[12];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(mZip::ZipPasswordCallback(buffer, 10, 0, 0), 0);
    EXPECT_EQ(std::string(buffer, 10), std::string("secret\0\0\0\0", 10));
    EXPECT_EQ(buffer[10], 'x');
    EXPECT_TRUE(mZip::PasswordAsked);

    answer = "0123456789abc";  // longer than the buffer: fills it, no NUL
    EXPECT_EQ(mZip::ZipPasswordCallback(buffer, 10, 0, 0), 0);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(buffer[10], 'x');

    std::vector<char> big(300, 'x');  // positions beyond 255 are never written
    EXPECT_EQ(mZip::ZipPasswordCallback(big.data(), 300, 0, 0), 0);
    EXPECT_EQ(big[13], '\0');
    EXPECT_EQ(big[255], '\0');
    EXPECT_EQ(big[256], 'x');

    EXPECT_EQ(confirms, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{10, 10, 300}));

    answer = "  ";  // only spaces: none, and no more events this run
    EXPECT_EQ(mZip::ZipPasswordCallback(buffer, 10, 0, 0), 1);
    EXPECT_EQ(mZip::ZipPasswordCallback(buffer, 10, 0, 0), 1);
    EXPECT_EQ(confirms.size(), 4u);
}

TEST(mZipCallbacks, CancelledPasswordAndThrowingHandlers) {
    cZip z;
    z.PasswordRequest = [](std::string& sPassword, std::int32_t, bool, bool& bCancel) {
        sPassword = "given";
        bCancel = true;
    };
    {
        RunScope scope(z);
        char buffer[8] = {};
        EXPECT_EQ(mZip::ZipPasswordCallback(buffer, 8, 0, 0), 1);
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_FALSE(mZip::PasswordAsked);
    }
    // A handler that fails half-way: the callback goes on with what it has.
    z.PasswordRequest = [](std::string& sPassword, std::int32_t, bool, bool&) {
        sPassword = "part";
        throw std::runtime_error("boom");
    };
    z.Progress = [](std::int32_t, const std::string&) { throw std::runtime_error("boom"); };
    RunScope scope(z);
    char buffer[8] = {};
    EXPECT_EQ(mZip::ZipPasswordCallback(buffer, 8, 0, 0), 0);
    EXPECT_STREQ(buffer, "part");
    EXPECT_EQ(mZip::ZipPrintCallback("hello", 5), 0);
}

TEST(cZipRun, ResetsModuleStateAndKeepsCurrentZip) {
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\cfg");
    cZip z;
    z.ZipFile("C:\\out.zip");
    z.BasePath("C:\\cfg");
    z.AddFileSpec("*.none");
    mZip::ZipCancelled = true;
    mZip::PasswordAsked = true;
    const fs::path cwd = fs::current_path();
    z.Zip();
    EXPECT_FALSE(z.Success());  // nothing matched
    EXPECT_EQ(mZip::CurrentZip, &z);
    EXPECT_FALSE(mZip::ZipCancelled);
    EXPECT_FALSE(mZip::PasswordAsked);
    EXPECT_EQ(fs::current_path(), cwd);  // the base folder is never made the current one
}

// A relative archive name and relative file specs are taken from the base folder,
// without making it the current folder.
TEST(cZipRun, RelativeNamesAreFoundFromTheBaseFolder) {
    vvc::test::TempPrefix prefix;
    prefix.put("C:\\cfg\\a.pem", "A");
    prefix.mkdir("C:\\elsewhere");
    fs::current_path(prefix.native("C:\\elsewhere"));
    cZip z;
    z.ZipFile("out.zip");
    z.BasePath("C:\\cfg");
    z.AddFileSpec("*.pem");
    z.Zip();
    EXPECT_TRUE(z.Success());
    EXPECT_TRUE(prefix.exists("C:\\cfg\\out.zip"));
    EXPECT_FALSE(prefix.exists("C:\\elsewhere\\out.zip"));
    EXPECT_EQ(fs::current_path(), prefix.native("C:\\elsewhere"));
}

TEST(cZipRun, BlankBasePathLeavesTheCurrentDirectory) {
    vvc::test::TempPrefix prefix;
    prefix.put("C:\\here\\a.pem", "A");
    fs::current_path(prefix.native("C:\\here"));
    cZip z;
    z.ZipFile("C:\\out.zip");
    z.BasePath("   ");
    z.AddFileSpec("*.pem");
    z.Zip();
    EXPECT_TRUE(z.Success());
    EXPECT_EQ(fs::current_path(), prefix.native("C:\\here"));
    EXPECT_EQ(MakeZipOptionsImage(z.Options()).strings, (std::vector<std::uint8_t>{' ', ' ', ' ', 0}));
}

TEST(cZipRun, AtMost1022FileSpecs) {
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\cfg");
    cZip z;
    z.ZipFile("C:\\out.zip");
    z.BasePath("C:\\cfg");
    int messages = 0;
    z.Progress = [&](std::int32_t, const std::string&) { ++messages; };
    for (int i = 0; i < 1022; ++i) z.AddFileSpec("n" + std::to_string(i) + ".none");
    z.Zip();  // the library runs (and finds nothing)
    EXPECT_FALSE(z.Success());
    EXPECT_GT(messages, 0);

    messages = 0;
    z.AddFileSpec("one.more");
    EXPECT_THROW(z.Zip(), SubscriptOutOfRange);
    EXPECT_EQ(messages, 0);  // the library was never called
    EXPECT_FALSE(z.Success());
    EXPECT_THROW(z.Delete(), SubscriptOutOfRange);
    EXPECT_EQ(z.Options().deleteEntries, 0);
}

TEST(cZipRun, MissingBasePathRaisesAndFails) {
    vvc::test::TempPrefix prefix;
    cZip z;
    z.ZipFile("C:\\out.zip");
    z.BasePath("C:\\nowhere");
    z.AddFileSpec("*.pem");
    EXPECT_THROW(z.Zip(), vvc::FileError);
    EXPECT_FALSE(z.Success());
}
