// The floors' requests, made through the host's own service addresses as
// an extender makes them, so that each request costs what it costs the
// extender, the host's checks and copies included.
#include "floor.h"

#include <cstring>
#include <stdexcept>
#include <string>

using refhost::ArrayHandle;
using refhost::ArrayInfo;
using refhost::Host;
using refhost::WilValue;

namespace hostfloor {

namespace {

// The first text buffer; it grows to the longest text copied, as the
// extender's work space does.
constexpr std::size_t FIRST_TEXT_ROOM = 1024;

// The record that names an array, as the host passes one.
WilValue NameOf(ArrayHandle h)
{
    WilValue vv;
    std::memset(&vv, 0, sizeof vv);
    vv.fType = refhost::WV_ARRAY;
    vv.lValue = h.nId;
    return vv;
}

// The host's two services and its handle, called as an extender calls them.
class Requests {
public:
    explicit Requests(Host &host) : lpServices(host.Services()) {}

    LONG Describe(WilValue *lpvvArray, ArrayInfo *lpInfo) const
    {
        return lpServices->lpfnArrayControl(lpServices->hHost, lpvvArray, refhost::WILVALUE_SIZE, lpInfo,
                                            refhost::ARRAYINFO_SIZE, refhost::ARRAY_GET_INFO);
    }
    LONG Create(WilValue *lpvvArray, ArrayInfo *lpInfo) const
    {
        return lpServices->lpfnArrayControl(lpServices->hHost, lpvvArray, refhost::WILVALUE_SIZE, lpInfo,
                                            refhost::ARRAYINFO_SIZE, refhost::ARRAY_CREATE);
    }
    LONG Element(WilValue *lpvvArray, const DWORD dwIndex[refhost::MAX_DIMS], WilValue *lpvvValue,
                 LONG nRequest) const
    {
        return lpServices->lpfnArrayValue(lpServices->hHost, lpvvArray, dwIndex[0], dwIndex[1], dwIndex[2],
                                          dwIndex[3], dwIndex[4], lpvvValue, refhost::WILVALUE_SIZE, nRequest);
    }

private:
    refhost::HostServices *lpServices;
};

// Points the record's text at a copy of it in the buffer, which grows to
// hold it: a narrow text, or a UTF-16 one, which wins as in the host.
void CopyTextOut(WilValue *lpvv, std::vector<char> *lpBuffer)
{
    if (!(lpvv->fType & (refhost::WV_STRING | refhost::WV_UNICODE)) || !lpvv->lpString) return;
    std::size_t nBytes = 0;
    if (lpvv->fType & refhost::WV_UNICODE)
        nBytes = (std::char_traits<char16_t>::length(reinterpret_cast<const char16_t *>(lpvv->lpString)) + 1) *
                 sizeof(char16_t);
    else
        nBytes = std::strlen(lpvv->lpString) + 1;
    if (lpBuffer->size() < nBytes) lpBuffer->resize(nBytes);
    std::memcpy(lpBuffer->data(), lpvv->lpString, nBytes);
    lpvv->lpString = lpBuffer->data();
}

// The next position of a row's walk, the last dimension fastest; false at
// the row's end.
bool NextInRow(const ArrayInfo &info, DWORD dwIndex[refhost::MAX_DIMS])
{
    for (int k = info.nDims - 1; k >= 1; --k) {
        if (++dwIndex[k] < info.dwDim[k]) return true;
        dwIndex[k] = 0;
    }
    return false;
}

}  // namespace

LONG SortFloor(Host &host, ArrayHandle hArray, DWORD dwColumn, const std::vector<DWORD> &order,
               ArrayHandle *lphResult, TextStore store)
{
    const Requests requests(host);
    WilValue vvArray = NameOf(hArray);
    WilValue vvResult = NameOf(ArrayHandle{});
    ArrayInfo info;
    if (LONG nStatus = requests.Describe(&vvArray, &info)) return nStatus;
    if (LONG nStatus = requests.Create(&vvResult, &info)) return nStatus;
    *lphResult = Host::HandleOf(vvResult);
    std::vector<char> buffer(FIRST_TEXT_ROOM);

    WilValue vv;
    DWORD dwKey[refhost::MAX_DIMS] = {0, dwColumn, 0, 0, 0};
    for (; dwKey[0] < info.dwDim[0]; ++dwKey[0])
        if (LONG nStatus = requests.Element(&vvArray, dwKey, &vv, refhost::VALUE_GET)) return nStatus;

    for (DWORD dwDest = 0; dwDest < info.dwDim[0] && dwDest < order.size(); ++dwDest) {
        DWORD dwIndex[refhost::MAX_DIMS] = {dwDest, 0, 0, 0, 0};
        do {
            DWORD dwSource[refhost::MAX_DIMS];
            std::memcpy(dwSource, dwIndex, sizeof dwSource);
            dwSource[0] = order[dwDest];
            if (LONG nStatus = requests.Element(&vvArray, dwSource, &vv, refhost::VALUE_GET)) return nStatus;
            if (store == TextStore::Copied) CopyTextOut(&vv, &buffer);
            if (LONG nStatus = requests.Element(&vvResult, dwIndex, &vv, refhost::VALUE_STORE)) return nStatus;
        } while (NextInRow(info, dwIndex));
    }
    return 0;
}

LONG ScanFloor(Host &host, ArrayHandle hArray, int nPasses)
{
    const Requests requests(host);
    WilValue vvArray = NameOf(hArray);
    ArrayInfo info;
    if (LONG nStatus = requests.Describe(&vvArray, &info)) return nStatus;
    WilValue vv;
    for (int n = 0; n < nPasses; ++n) {
        DWORD dwIndex[refhost::MAX_DIMS] = {0, 0, 0, 0, 0};
        for (; dwIndex[0] < info.dwDim[0]; ++dwIndex[0])
            if (LONG nStatus = requests.Element(&vvArray, dwIndex, &vv, refhost::VALUE_GET)) return nStatus;
    }
    return 0;
}

std::vector<DWORD> SortedOrder(Host &host, ArrayHandle hArray, DWORD dwColumn, LONG nSortCode)
{
    const std::vector<DWORD> shape = host.Shape(hArray);
    const DWORD dwRows = shape.at(0);
    const ArrayHandle hNumbered = host.NewArray({dwRows, 2}, [&](const refhost::Subscript &s) {
        const DWORD dwRow = s.dwIndex[0];
        if (s.dwIndex[1] == 1) return refhost::Value(dwRow);
        return shape.size() == 1 ? host.At(hArray, {dwRow}) : host.At(hArray, {dwRow, dwColumn});
    });
    const refhost::Outcome out = host.Call(nSortCode, hNumbered);
    host.FreeArray(hNumbered);
    if (!out.Succeeded()) throw std::runtime_error("the sort that orders the floor failed: " + out.Message());
    std::vector<DWORD> order(dwRows);
    for (DWORD dwRow = 0; dwRow < dwRows; ++dwRow)
        order[dwRow] = static_cast<DWORD>(host.At(out.hArray, {dwRow, 1}).lValue);
    host.FreeArray(out.hArray);
    return order;
}

}  // namespace hostfloor
