#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "platform/Win32.h"
#include "support/DamagedElf.h"
#include "support/TestDirs.h"

namespace {

void Probe() {}

TEST(PathRemoveFileSpec, StripsTheLastElement) {
    struct Case {
        const char* path;
        const char* expected;
        BOOL removed;
    };
    const Case cases[] = {
        {"/usr/lib/plugin/Orvane.aex", "/usr/lib/plugin", TRUE},
        {"C:\\Plug-ins\\Orvane.aex", "C:\\Plug-ins", TRUE},
        {"/Orvane.aex", "/", TRUE},
        {"Orvane.aex", "", TRUE},
        {"/", "/", FALSE},
        {"", "", FALSE},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%s", c.path);
        EXPECT_EQ(PathRemoveFileSpecA(buffer), c.removed) << c.path;
        EXPECT_STREQ(buffer, c.expected) << c.path;
    }
}

TEST(Utf8, RoundTripsAndReplacesMalformedInput) {
    EXPECT_EQ(platform::Utf8ToWide("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              std::wstring(L"a\u00E9\u20AC") + static_cast<wchar_t>(0x1F600));
    EXPECT_EQ(platform::WideToUtf8(platform::Utf8ToWide("a\xC3\xA9\xE2\x82\xAC")),
              "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(platform::Utf8ToWide("\xC0\x80"), L"\uFFFD");      // overlong
    EXPECT_EQ(platform::Utf8ToWide("\xED\xA0\x80"), L"\uFFFD");  // surrogate
    EXPECT_EQ(platform::Utf8ToWide("\x80x"), L"\uFFFDx");        // stray continuation
}

// Windows' wide text: characters beyond U+FFFF as surrogate pairs, unpaired surrogates replaced.
TEST(Utf16, PairsSurrogatesAndReplacesUnpairedOnes) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string units = u"a\u00E9\u20AC\xD83D\xDE00";
    EXPECT_EQ(platform::Utf8ToUtf16(text), units);
    EXPECT_EQ(platform::Utf16ToUtf8(units), text);
    EXPECT_EQ(platform::Utf8ToUtf16("\xF4\x8F\xBF\xBF"), u"\xDBFF\xDFFF");  // U+10FFFF
    EXPECT_EQ(platform::Utf8ToUtf16("\xED\xA0\x80x"), u"\uFFFDx");          // encoded surrogate
    const struct {
        std::u16string units;
        const char* utf8;
    } unpaired[] = {
        {u"\xD83Dx", "\xEF\xBF\xBDx"},                  // high surrogate, then no low one
        {u"x\xD83D", "x\xEF\xBF\xBD"},                  // high surrogate at the end
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // the pair's halves reversed
    };
    for (const auto& c : unpaired) {
        EXPECT_EQ(platform::Utf16ToUtf8(c.units), c.utf8);
    }
}

// A damaged library is refused as Windows refuses a bad image, where the loader would have died of
// it; a missing one as Windows answers for a module it cannot find.
TEST(LoadLibrary, RefusesADamagedImageAndAMissingFile) {
    testing_support::ScopedDataHome dir;
    const std::string path = dir.root() + "/IrisBlurSDK.dll";
    const testing_support::ElfBytes good = testing_support::ReadElf(ORVANE_IRIS_LIBRARY_PATH);
    for (const testing_support::ElfDamage& d : testing_support::LoaderKillingDamages()) {
        testing_support::ElfBytes bytes = good;
        d.damage(bytes);
        if (bytes == good) {
            continue;
        }
        testing_support::WriteElf(path, bytes);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr) << d.what;
        EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << d.what;
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibraryA((dir.root() + "/Missing.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// What is not a regular file is not an image, and is refused at once as one; never waited on.
TEST(LoadLibrary, RefusesWhatIsNotARegularFile) {
    testing_support::ScopedDataHome dir;
    const testing_support::HangGuard guard;
    for (const std::string& path : testing_support::NotRegularFiles(dir.root())) {
        const std::string link = dir.root() + "/IrisBlurSDK.dll";
        ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
        for (const std::string& file : {path, link}) {
            SetLastError(ERROR_SUCCESS);
            EXPECT_EQ(LoadLibraryA(file.c_str()), nullptr) << file;
            EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << file;
        }
        ASSERT_EQ(unlink(link.c_str()), 0);
    }
}

TEST(ModulePath, NamesTheFileHoldingTheCode) {
    const std::string path = platform::ModulePathOfAddress(reinterpret_cast<const void*>(&Probe));
    EXPECT_NE(path.find("orvane_unit_tests"), std::string::npos) << path;
}

}  // namespace
