// The extender module and message texts the end-to-end tests share.
#include "e2e/harness.h"


#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <stdexcept>
#else
#include "core/exports.h"
#include "platform/faults.h"
#endif

namespace harness {

namespace {

#ifdef _WIN32
// The DLL takes its memory with GlobalAlloc and gives it back with
// GlobalFree; the test program counts both by taking the DLL's import slots
// for them, so that a leak shows on Win32 as it does natively.
long nAllocations;
long nLiveBlocks;
std::size_t nAllocatedBytes;

HGLOBAL WINAPI CountingGlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    ++nAllocations;
    HGLOBAL hMem = GlobalAlloc(uFlags, dwBytes);
    if (hMem) {
        ++nLiveBlocks;
        nAllocatedBytes += dwBytes;
    }
    return hMem;
}

HGLOBAL WINAPI CountingGlobalFree(HGLOBAL hMem)
{
    if (hMem) --nLiveBlocks;
    return GlobalFree(hMem);
}

// Points the module's imports of lpszName from kernel32 at uCounting.
// Returns whether the import was found: a DLL that takes its memory another
// way must fail the tests, not count nothing.
bool Redirect(HMODULE hModule, const char *lpszName, UINT_PTR uCounting)
{
    auto *lpBase = reinterpret_cast<BYTE *>(hModule);
    const auto *lpDos = reinterpret_cast<const IMAGE_DOS_HEADER *>(lpBase);
    const auto *lpNt = reinterpret_cast<const IMAGE_NT_HEADERS *>(lpBase + lpDos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = lpNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    bool bFound = false;
    for (auto *lpImport = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(lpBase + imports.VirtualAddress);
         lpImport->Name; ++lpImport) {
        if (lstrcmpiA(reinterpret_cast<const char *>(lpBase + lpImport->Name), "kernel32.dll") != 0) continue;
        auto *lpName = reinterpret_cast<const IMAGE_THUNK_DATA *>(lpBase + lpImport->OriginalFirstThunk);
        auto *lpSlot = reinterpret_cast<IMAGE_THUNK_DATA *>(lpBase + lpImport->FirstThunk);
        for (; lpName->u1.AddressOfData; ++lpName, ++lpSlot) {
            if (IMAGE_SNAP_BY_ORDINAL(lpName->u1.Ordinal)) continue;
            const auto *lpByName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(lpBase + lpName->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(lpByName->Name), lpszName) != 0) continue;
            DWORD dwOld;
            VirtualProtect(&lpSlot->u1.Function, sizeof lpSlot->u1.Function, PAGE_READWRITE, &dwOld);
            lpSlot->u1.Function = uCounting;
            VirtualProtect(&lpSlot->u1.Function, sizeof lpSlot->u1.Function, dwOld, &dwOld);
            bFound = true;
        }
    }
    return bFound;
}

// Loads the DLL for the test program's life and counts its blocks from then on.
refhost::ExtenderModule LoadCounted()
{
    refhost::ExtenderModule module = refhost::ExtenderModule::Load(LibraryPath());
    HMODULE hModule = GetModuleHandleA("tessera.dll");
    if (!hModule || !Redirect(hModule, "GlobalAlloc", reinterpret_cast<UINT_PTR>(&CountingGlobalAlloc)) ||
        !Redirect(hModule, "GlobalFree", reinterpret_cast<UINT_PTR>(&CountingGlobalFree)))
        throw std::runtime_error("tessera.dll imports no GlobalAlloc and GlobalFree to count");
    return module;
}
#endif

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
    static const refhost::ExtenderModule module = LoadCounted();
#else
    static const refhost::ExtenderModule module =
        refhost::ExtenderModule::Linked(WILExtender2, WILExtenderQuery);
#endif
    return module;
}

refhost::Value AllForms(LONG l, double d, const char *lpszText)
{
    refhost::Value value(lpszText);
    value.fType |= refhost::WV_INT | refhost::WV_FLOAT;
    value.lValue = l;
    value.dValue = d;
    return value;
}

long ExtenderBlocks()
{
#ifdef _WIN32
    Extender();
    return nLiveBlocks;
#else
    return platform::LiveBlocks();
#endif
}

long ExtenderAllocations()
{
#ifdef _WIN32
    Extender();
    return nAllocations;
#else
    return platform::AllocationCount();
#endif
}

std::size_t ExtenderAllocatedBytes()
{
#ifdef _WIN32
    Extender();
    return nAllocatedBytes;
#else
    return platform::AllocatedBytes();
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
    EXPECT_EQ(outcome.value.fType, static_cast<DWORD>(refhost::WV_STRING));
    EXPECT_EQ(outcome.Message(), sText);
    EXPECT_TRUE(outcome.bEchoed);
}

}  // namespace harness
