// The extender's two entry points: linked in, or resolved in a library that
// the module loads and unloads.
#include <stdexcept>
#include <string>

#include "refhost/refhost.h"
#include "refhost/wide.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace refhost {

namespace {

#ifdef _WIN32
// The decorated export names a host looks up, and the ordinals behind them.
constexpr char szExtender2Name[] = "_WILExtender2@40";
constexpr char szQueryName[] = "_WILExtenderQuery@12";
constexpr WORD EXTENDER2_ORDINAL = 1;
constexpr WORD QUERY_ORDINAL = 2;

// GetProcAddress hands back a generic function address; the cast goes
// through an object pointer, as the export's real type is known only here.
template <typename Fn>
Fn Resolve(HMODULE hModule, LPCSTR lpszName)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(hModule, lpszName)));
}

// The system's reason for a library that did not load, without its closing
// line end and full stop. A file that is no 32-bit DLL is said in our own
// words: the system's text for it has a place for the name that it leaves
// unfilled.
std::string LoadFailure(DWORD dwError)
{
    if (dwError == ERROR_BAD_EXE_FORMAT) return "it is not a 32-bit DLL";
    wchar_t szReason[256] = L"";
    DWORD dwLength = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0,
                                    szReason, sizeof szReason / sizeof szReason[0], nullptr);
    while (dwLength > 0 && (szReason[dwLength - 1] == L'\n' || szReason[dwLength - 1] == L'\r' ||
                            szReason[dwLength - 1] == L'.'))
        --dwLength;
    return dwLength > 0 ? Utf8FromWide({szReason, dwLength}) : "error " + std::to_string(dwError);
}

// Loads the library named in UTF-8, or throws with the system's reason, as
// dlerror gives one natively: "cannot load PATH: REASON".
HMODULE LoadOrThrow(const std::string &sPath)
{
    if (HMODULE hModule = LoadLibraryW(WideFromUtf8(sPath).c_str())) return hModule;
    const std::string sReason = LoadFailure(GetLastError());
    throw std::runtime_error("cannot load " + sPath + ": " + sReason);
}
#else
constexpr char szExtender2Name[] = "WILExtender2";
constexpr char szQueryName[] = "WILExtenderQuery";

template <typename Fn>
Fn Resolve(void *hLibrary, const char *lpszName)
{
    return reinterpret_cast<Fn>(dlsym(hLibrary, lpszName));
}
#endif

}  // namespace

ExtenderModule::ExtenderModule(WILExtender2Fn lpfnExtender2, WILExtenderQueryFn lpfnQuery)
    : lpfnExtender2(lpfnExtender2), lpfnQuery(lpfnQuery)
{
}

// Both exports must be found, or the module is of no use to a host.
ExtenderModule ExtenderModule::Load(const std::string &sPath)
{
    ExtenderModule module;
#ifdef _WIN32
    HMODULE hModule = LoadOrThrow(sPath);
    module.hLibrary = hModule;
    module.lpfnExtender2 = Resolve<WILExtender2Fn>(hModule, szExtender2Name);
    module.lpfnQuery = Resolve<WILExtenderQueryFn>(hModule, szQueryName);
#else
    module.hLibrary = dlopen(sPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.hLibrary) throw std::runtime_error("cannot load " + sPath + ": " + dlerror());
    module.lpfnExtender2 = Resolve<WILExtender2Fn>(module.hLibrary, szExtender2Name);
    module.lpfnQuery = Resolve<WILExtenderQueryFn>(module.hLibrary, szQueryName);
#endif
    if (!module.lpfnExtender2 || !module.lpfnQuery)
        throw std::runtime_error(sPath + " lacks the extender's exports");
    return module;
}

#ifdef _WIN32
ExtenderModule ExtenderModule::LoadByOrdinal(const std::string &sPath)
{
    ExtenderModule module;
    HMODULE hModule = LoadOrThrow(sPath);
    module.hLibrary = hModule;
    module.lpfnExtender2 = Resolve<WILExtender2Fn>(hModule, MAKEINTRESOURCEA(EXTENDER2_ORDINAL));
    module.lpfnQuery = Resolve<WILExtenderQueryFn>(hModule, MAKEINTRESOURCEA(QUERY_ORDINAL));
    if (!module.lpfnExtender2 || !module.lpfnQuery)
        throw std::runtime_error(sPath + " lacks the extender's ordinals");
    return module;
}
#endif

ExtenderModule::ExtenderModule(ExtenderModule &&other) noexcept
    : lpfnExtender2(std::exchange(other.lpfnExtender2, nullptr)),
      lpfnQuery(std::exchange(other.lpfnQuery, nullptr)),
      hLibrary(std::exchange(other.hLibrary, nullptr))
{
}

ExtenderModule &ExtenderModule::operator=(ExtenderModule &&other) noexcept
{
    if (this != &other) {
        Unload();
        lpfnExtender2 = std::exchange(other.lpfnExtender2, nullptr);
        lpfnQuery = std::exchange(other.lpfnQuery, nullptr);
        hLibrary = std::exchange(other.hLibrary, nullptr);
    }
    return *this;
}

ExtenderModule::~ExtenderModule() { Unload(); }

void ExtenderModule::Unload()
{
    if (!hLibrary) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(hLibrary));
#else
    dlclose(hLibrary);
#endif
    hLibrary = nullptr;
}

LONG ExtenderModule::QueryNameAndVersion(std::string *lpsName, LONG nBufferSize) const
{
    std::string sBuffer(nBufferSize > 0 ? static_cast<std::size_t>(nBufferSize) : 1, '\0');
    LONG nVersion = lpfnQuery(QUERY_NAME_AND_VERSION, sBuffer.data(), nBufferSize);
    if (lpsName) *lpsName = sBuffer.c_str();
    return nVersion;
}

LONG ExtenderModule::QueryInterfaceLevel(const std::vector<LONG> &levels) const
{
    return lpfnQuery(QUERY_INTERFACE_LEVEL, const_cast<LONG *>(levels.data()), static_cast<LONG>(levels.size()));
}

}  // namespace refhost
