#include <gtest/gtest.h>

#include <string>

#include "platform/Platform.h"
#include "platform/Win32.h"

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

TEST(ModulePath, NamesTheFileHoldingTheCode) {
    const std::string path = platform::ModulePathOfAddress(reinterpret_cast<const void*>(&Probe));
    EXPECT_NE(path.find("orvane_unit_tests"), std::string::npos) << path;
}

}  // namespace
