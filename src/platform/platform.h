// The Win32 calls the extender makes. The DLL takes them from the system;
// the native build takes them from our own stand-in (platform.cpp), which
// declares the same names with the same meaning for the parts we use.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <oleauto.h>

#define TESSERA_STDCALL __stdcall
#define TESSERA_CDECL __cdecl

#else

#include <cstddef>
#include <cstdint>

#define TESSERA_STDCALL
#define TESSERA_CDECL

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t UINT;
typedef int BOOL;
typedef std::size_t SIZE_T;
typedef std::uintptr_t UINT_PTR;
typedef char CHAR;
typedef char16_t WCHAR;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef void *LPVOID;
typedef void *HINSTANCE;
typedef void *HGLOBAL;
typedef LONG HRESULT;

#define TRUE 1
#define GMEM_FIXED 0u
#define S_OK 0

// A 16-byte stand-in for the OLE VARIANT: a type tag and one payload word.
// Only what releasing a host's VARIANT needs is modelled: an interface whose
// Release must be called, and the empty value the release leaves.
typedef WORD VARTYPE;
#define VT_EMPTY 0
#define VT_UNKNOWN 13

struct IUnknownStandIn;
struct IUnknownStandInVtbl {
    HRESULT (*QueryInterface)(IUnknownStandIn *, const void *, void **);
    UINT (*AddRef)(IUnknownStandIn *);
    UINT (*Release)(IUnknownStandIn *);
};
struct IUnknownStandIn {
    const IUnknownStandInVtbl *lpVtbl;
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        IUnknownStandIn *punkVal;
        std::uint64_t ullPayload;
    };
};
typedef VARIANT VARIANTARG;
static_assert(sizeof(VARIANT) == 16, "the variant area of a value is 16 bytes");

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
HGLOBAL GlobalFree(HGLOBAL hMem);
int lstrlenA(LPCSTR lpString);
int lstrlenW(LPCWSTR lpString);
LPSTR lstrcpyA(LPSTR lpDest, LPCSTR lpSource);
LPWSTR lstrcpyW(LPWSTR lpDest, LPCWSTR lpSource);
LPSTR lstrcpynA(LPSTR lpDest, LPCSTR lpSource, int nMax);
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
LPSTR CharLowerA(LPSTR lpsz);
int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
HRESULT VariantClear(VARIANTARG *lpvarg);

#endif
