// The module's string table holds exactly the texts of res/texts.inc: the
// DLL's resource on Win32, the stand-in's table natively.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/platform.h"

namespace {

const std::map<UINT, std::string> &ExpectedTexts()
{
    static const std::map<UINT, std::string> texts = {
#define TESSERA_NAMED(name, id, text) {id, text},
#define TESSERA_TEXT(id, text) {id, text},
#include "texts.inc"
#undef TESSERA_NAMED
#undef TESSERA_TEXT
    };
    return texts;
}

HINSTANCE ExtenderModuleHandle()
{
#ifdef _WIN32
    static HINSTANCE hModule = LoadLibraryA("tessera.dll");
    return hModule;
#else
    return nullptr;  // the stand-in has one table
#endif
}

TEST(StringTableTest, HoldsEveryTextAndNothingElse)
{
    HINSTANCE hModule = ExtenderModuleHandle();
#ifdef _WIN32
    ASSERT_NE(hModule, nullptr) << "tessera.dll did not load";
#endif
    const auto &texts = ExpectedTexts();
    for (UINT uId = 0; uId < 4000; ++uId) {
        char szBuffer[256] = "junk";
        int nLength = LoadStringA(hModule, uId, szBuffer, sizeof szBuffer);
        auto it = texts.find(uId);
        if (it == texts.end()) {
            EXPECT_EQ(nLength, 0) << "unexpected string " << uId << ": " << szBuffer;
            continue;
        }
        EXPECT_EQ(std::string(szBuffer), it->second) << "string " << uId;
        EXPECT_EQ(nLength, static_cast<int>(it->second.size()));
    }
}

TEST(StringTableTest, MessagesStartWithTheirNumberAndFitTheirBuffers)
{
    for (const auto &[uId, text] : ExpectedTexts()) {
        if (uId < 100) continue;  // display name and version text
        EXPECT_EQ(text.rfind(std::to_string(uId) + ":", 0), 0u) << text;
        // Loaded into 128 bytes, formatted with up to 47 parameter characters
        // into 256.
        EXPECT_LT(text.size(), 128u) << text;
        EXPECT_LT(text.size() - 2 + 47, 256u) << text;
    }
}

TEST(StringTableTest, LoadingCutsToTheBuffer)
{
    char szBuffer[5] = "junk";
    EXPECT_EQ(LoadStringA(ExtenderModuleHandle(), 10, szBuffer, sizeof szBuffer), 4);
    EXPECT_STREQ(szBuffer, "Tess");
}

}  // namespace
