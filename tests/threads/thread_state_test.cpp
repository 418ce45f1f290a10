// A host's threads keep their floating-point state while tessera.dll is
// loaded: the thread that loads and frees it, and every thread the host
// starts meanwhile, which must begin in the state the system gives a new
// thread and not in one a runtime linked into the DLL resets it to (its x87
// reset, fninit, would give 64-bit precision where the system gives 53).
// A system may load a new thread's initial state again after the loader's
// thread attach, which hides a reset from the thread's start routine; a
// probe module loaded after the DLL therefore also looks at each new thread
// in its own thread attach. The program loads the DLL itself, so nothing of
// the library runs in it before the tests do.
#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <string>

#include "refhost/refhost.h"

using refhost::FloatState;

namespace {

// Rounding up and denormals-are-zero in MXCSR, rounding up and
// 24-bit precision in the x87 unit: no system or runtime default, so a load
// that resets either register cannot leave it looking untouched.
constexpr FloatState HOST_STATE = {0x5FC0, 0x087F};
// The x87 control word after fninit: what a reset gives a thread.
constexpr WORD X87_AFTER_RESET = 0x037F;
// The x87 bits a reset can change: masks, precision, rounding.
constexpr WORD X87_MODES = 0x0F3F;

// A module of the test program's own directory, where the build puts them.
std::wstring ModulePath(const wchar_t *lpszName)
{
    wchar_t szPath[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring sPath(szPath, n);
    return sPath.substr(0, sPath.find_last_of(L"\\/") + 1) + lpszName;
}

// A new thread's start routine: it records its state before any code of its own runs.
DWORD WINAPI RecordStartState(LPVOID lpState)
{
    *static_cast<FloatState *>(lpState) = FloatState::Current();
    return 0;
}

// What a thread the host starts finds: in the loader's thread attach, after
// the modules already loaded, and in its start routine. A system may load
// the thread's initial state between the two; a thread-attach reset then
// shows only in the first.
struct ThreadStart {
    FloatState attach;
    FloatState start;
};

// Starts a thread with the probe loaded last, so that it sees the thread
// after every module the host has loaded.
ThreadStart StartWatchedThread()
{
    using ReadAttachState = LONG (*)(DWORD *, WORD *);
    ThreadStart found;
    HMODULE hProbe = LoadLibraryW(ModulePath(L"state_probe.dll").c_str());
    EXPECT_NE(hProbe, nullptr) << "state_probe.dll did not load: " << GetLastError();
    if (!hProbe) return found;
    const auto lpfnRead =
        reinterpret_cast<ReadAttachState>(reinterpret_cast<void *>(GetProcAddress(hProbe, "ReadAttachState")));
    EXPECT_NE(lpfnRead, nullptr) << "state_probe.dll exports no ReadAttachState";
    if (lpfnRead) {
        const LONG nBefore = lpfnRead(&found.attach.dwMxcsr, &found.attach.wX87Control);
        HANDLE hThread = CreateThread(nullptr, 0, RecordStartState, &found.start, 0, nullptr);
        EXPECT_NE(hThread, nullptr) << "CreateThread failed: " << GetLastError();
        if (hThread) {
            WaitForSingleObject(hThread, INFINITE);
            CloseHandle(hThread);
        }
        EXPECT_GT(lpfnRead(&found.attach.dwMxcsr, &found.attach.wX87Control), nBefore)
            << "the probe saw no thread attach";
    }
    FreeLibrary(hProbe);
    return found;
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

// The library's process attach and detach run on the host's thread in its state.
TEST_F(ThreadStateTest, TheLoadingThreadKeepsItsState)
{
    HMODULE hModule = LoadLibraryW(ModulePath(L"tessera.dll").c_str());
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
    const ThreadStart before = StartWatchedThread();
    // A system that started threads in the reset state would hide a reset.
    ASSERT_NE(before.attach.wX87Control & X87_MODES, X87_AFTER_RESET & X87_MODES)
        << "new threads start in the x87 reset state: " << before.attach;

    HMODULE hModule = LoadLibraryW(ModulePath(L"tessera.dll").c_str());
    ASSERT_NE(hModule, nullptr) << "tessera.dll did not load: " << GetLastError();
    const ThreadStart loaded = StartWatchedThread();
    EXPECT_TRUE(FreeLibrary(hModule));
    const ThreadStart after = StartWatchedThread();

    ExpectModes(loaded.attach, before.attach, "the thread attach of a thread started with tessera.dll loaded");
    ExpectModes(loaded.start, before.start, "the start of a thread started with tessera.dll loaded");
    ExpectModes(after.attach, before.attach, "the thread attach of a thread started after FreeLibrary");
    ExpectModes(after.start, before.start, "the start of a thread started after FreeLibrary");
    ExpectModes(FloatState::Current(), HOST_STATE, "the thread that started them");
    std::cout << "a new thread's attach and start: " << before.attach << " and " << before.start
              << " before the load, " << loaded.attach << " and " << loaded.start << " with tessera.dll loaded, "
              << after.attach << " and " << after.start << " after FreeLibrary\n";
}

}  // namespace
