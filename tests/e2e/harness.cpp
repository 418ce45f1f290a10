// The extender module and message texts the end-to-end tests share.
#include "e2e/harness.h"


#ifdef _WIN32
#include <windows.h>
#else
#include "core/exports.h"
#include "platform/faults.h"
#endif

namespace harness {

namespace {

struct TextEntry {
    LONG nId;
    const char *lpszText;
};

// The module's string table, from the same source the extender is built from.
constexpr TextEntry Texts[] = {
#define TESSERA_NAMED(name, id, text) {id, text},
#define TESSERA_TEXT(id, text) {id, text},
#include "texts.inc"
#undef TESSERA_NAMED
#undef TESSERA_TEXT
};

}  // namespace

// The DLL is built into the directory of the test program; the shared
// object's path comes from the build.
std::string LibraryPath()
{
#ifdef _WIN32
    char szPath[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, szPath, sizeof szPath);
    std::string sPath(szPath, n);
    return sPath.substr(0, sPath.find_last_of("\\/") + 1) + "tessera.dll";
#else
    return TESSERA_LIBRARY_PATH;
#endif
}

const refhost::ExtenderModule &Extender()
{
#ifdef _WIN32
    static const refhost::ExtenderModule module = refhost::ExtenderModule::Load(LibraryPath());
#else
    static const refhost::ExtenderModule module(WILExtender2, WILExtenderQuery);
#endif
    return module;
}

std::string MessageText(LONG nId, const std::string &sParam)
{
    for (const TextEntry &entry : Texts) {
        if (entry.nId != nId) continue;
        std::string sText = entry.lpszText;
        if (std::size_t n = sText.find("%s"); n != std::string::npos) sText.replace(n, 2, sParam);
        return sText;
    }
    return "";
}

std::string HostFailureText(LONG nBase, LONG nLimit, LONG nStatus)
{
    return MessageText(nBase + (nStatus >= 1 && nStatus <= nLimit ? nStatus : 1),
                       std::to_string(nStatus));
}

long ExtenderBlocks()
{
#ifdef _WIN32
    return 0;
#else
    return platform::LiveBlocks();
#endif
}

void HostTest::SetUp() { ASSERT_NE(host.Initialize(Extender()), -1); }

void HostTest::TearDown()
{
    if (host.Initialized()) {
        EXPECT_EQ(host.Terminate(), 1);
    }
}

void HostTest::ExpectFailure(const refhost::Outcome &outcome, LONG nKind, const std::string &sText)
{
    EXPECT_EQ(outcome.nResults, 1);
    EXPECT_EQ(outcome.nKind, nKind);
    EXPECT_EQ(outcome.value.fType, static_cast<DWORD>(WV_STRING));
    EXPECT_EQ(outcome.Message(), sText);
    EXPECT_TRUE(outcome.bEchoed);
}

}  // namespace harness
