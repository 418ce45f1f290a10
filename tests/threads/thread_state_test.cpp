// A host's threads keep their floating-point state while tessera.dll is
// loaded: the thread that loads and frees it, and every thread the host
// starts meanwhile, which must begin in the state the system gives a new
// thread and not in one a runtime linked into the DLL resets it to (its x87
// reset, fninit, would give 64-bit precision where the system gives 53).
// The program loads the DLL itself, so nothing of the library may run in it
// before the tests do.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "refhost/refhost.h"

using refhost::FloatState;

namespace {

// Rounding toward zero and denormals-are-zero in MXCSR, rounding up and
// 24-bit precision in the x87 unit: no system or runtime default, so a load
// that resets either register cannot leave it looking untouched.
constexpr FloatState HOST_STATE = {0x5FC0, 0x087F};
// The x87 control word after fninit: what a reset gives a thread.
constexpr WORD X87_AFTER_RESET = 0x037F;
// The x87 bits a reset can change: masks, precision, rounding.
constexpr WORD X87_MODES = 0x0F3F;

// tessera.dll from the test program's own directory, where the build puts it.
std::wstring LibraryPath()
{
    wchar_t szPath[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring sPath(szPath, n);
    return sPath.substr(0, sPath.find_last_of(L"\\/") + 1) + L"tessera.dll";
}

// A new thread's start routine: it records its state before any code of its own runs.
DWORD WINAPI RecordStartState(LPVOID lpState)
{
    *static_cast<FloatState *>(lpState) = FloatState::Current();
    return 0;
}

// The state the system and the loaded modules give a thread the host starts now.
FloatState StartStateOfNewThread()
{
    FloatState state;
    HANDLE hThread = CreateThread(nullptr, 0, RecordStartState, &state, 0, nullptr);
    EXPECT_NE(hThread, nullptr) << "CreateThread failed: " << GetLastError();
    if (hThread) {
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
    }
    return state;
}

// The thread's state in both registers, sticky flags aside.
void ExpectModes(const FloatState &found, const FloatState &expected, const char *lpszWhen)
{
    EXPECT_TRUE(found.SameModes(expected)) << lpszWhen << ": " << found << ", expected " << expected;
}

// Each test starts and ends with the library unloaded and the thread in the
// host's state, which it gives back to the thread the test found.
class ThreadStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetModuleHandleW(L"tessera.dll"), nullptr) << "tessera.dll is loaded before the test loads it";
        HOST_STATE.Load();
    }
    void TearDown() override { ownState.Load(); }

    const FloatState ownState = FloatState::Current();
};

TEST_F(ThreadStateTest, TheLoadingThreadKeepsItsState)
{
    HMODULE hModule = LoadLibraryW(LibraryPath().c_str());
    ASSERT_NE(hModule, nullptr) << "tessera.dll did not load: " << GetLastError();
    ExpectModes(FloatState::Current(), HOST_STATE, "after LoadLibrary");
    EXPECT_TRUE(FreeLibrary(hModule));
    ExpectModes(FloatState::Current(), HOST_STATE, "after FreeLibrary");
    EXPECT_EQ(GetModuleHandleW(L"tessera.dll"), nullptr) << "tessera.dll stays loaded";
}

// A thread started while the library is loaded begins as one started
// before it was loaded and one started after it was freed.
TEST_F(ThreadStateTest, NewThreadsStartAsWithoutTheLibrary)
{
    const FloatState before = StartStateOfNewThread();
    // A system that started threads in the reset state would hide a reset.
    ASSERT_NE(before.wX87Control & X87_MODES, X87_AFTER_RESET & X87_MODES)
        << "new threads start in the x87 reset state: " << before;

    HMODULE hModule = LoadLibraryW(LibraryPath().c_str());
    ASSERT_NE(hModule, nullptr) << "tessera.dll did not load: " << GetLastError();
    const FloatState loaded = StartStateOfNewThread();
    EXPECT_TRUE(FreeLibrary(hModule));
    const FloatState after = StartStateOfNewThread();

    ExpectModes(loaded, before, "a thread started with tessera.dll loaded");
    ExpectModes(after, before, "a thread started after FreeLibrary");
    ExpectModes(FloatState::Current(), HOST_STATE, "the thread that started them");
    std::cout << "new threads start in " << before << " before the load, " << loaded
              << " with tessera.dll loaded, " << after << " after FreeLibrary\n";
}

}  // namespace
