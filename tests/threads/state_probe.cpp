// A module the thread test loads after tessera.dll: the loader tells it of
// each new thread after the modules loaded before it, so the state it finds
// there is what their thread-attach code left, before the system may load
// the thread's initial state again for its start routine. It links no
// run time, so that nothing but the loader's own work runs before it looks.
#include <windows.h>
#include <xmmintrin.h>

namespace {

DWORD dwAttachMxcsr;
WORD wAttachX87;
LONG nAttaches;

}  // namespace

// The state the last thread attach found, and how many the probe saw.
extern "C" __declspec(dllexport) LONG ReadAttachState(DWORD *lpdwMxcsr, WORD *lpwX87)
{
    *lpdwMxcsr = dwAttachMxcsr;
    *lpwX87 = wAttachX87;
    return nAttaches;
}

// The module's entry, in place of a run time's: it records each thread attach.
extern "C" BOOL WINAPI ProbeEntry(HINSTANCE, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_THREAD_ATTACH) {
        dwAttachMxcsr = _mm_getcsr();
        __asm__ volatile("fnstcw %0" : "=m"(wAttachX87) : : "memory");
        ++nAttaches;
    }
    return TRUE;
}
