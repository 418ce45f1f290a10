// The host's first contact: queries, initialization, enumeration of the ten
// script functions and termination, through the exports only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/harness.h"
#ifndef _WIN32
#include "platform/faults.h"
#endif

using refhost::CODE_ENUMERATE;
using refhost::CODE_INITIALIZE;
using refhost::CODE_TERMINATE;
using refhost::CommandExt;
using refhost::HostServices;

namespace {

// Calls WILExtender2 with only what a control code reads.
LONG Control(DWORD dwCode, HostServices *lpServices, LPVOID *lppContext, LPVOID lpData, LONG nData)
{
    // The ten arguments are passed in the export's order. Those a control code has no use for are
    // zero or null, and the extender's status comes back unchanged.
    return harness::Extender().Extender2()(0, 0, 0, dwCode, nullptr, lpServices, lppContext, lpData,
                                           nData, nullptr);
}

HostServices ServicesOfVersion(DWORD dwVersion)
{
    HostServices services;
    // All bytes but the version's are zero, so an initialization under test has nothing but the
    // version to decide by.
    std::memset(&services, 0, sizeof services);
    services.dwHostVersion = dwVersion;
    return services;
}

#ifdef _WIN32
TEST(ExportsTest, OnlyTheDecoratedNamesAreExported)
{
    HMODULE hModule = LoadLibraryA("tessera.dll");
    ASSERT_NE(hModule, nullptr);
    // A 32-bit stdcall name ends in the bytes of its arguments: ten of 4 bytes each give the 40.
    EXPECT_NE(GetProcAddress(hModule, "_WILExtender2@40"), nullptr);
    EXPECT_EQ(GetProcAddress(hModule, "WILExtender2"), nullptr);
    EXPECT_EQ(GetProcAddress(hModule, "WILExtender2@40"), nullptr);
    EXPECT_EQ(GetProcAddress(hModule, "DllMain"), nullptr);
    // This looks the export up by ordinal, not by name, so an export without a name would be found
    // here too.
    EXPECT_EQ(GetProcAddress(hModule, MAKEINTRESOURCEA(3)), nullptr);
}
#endif

TEST(QueryTest, NameAndVersion)
{
    struct Case {
        DWORD dwRequest;
        LONG nSize;
        const char *lpszWritten;  // null: the buffer is not touched
    };
    // The size counts the closing NUL: 5 leaves room for the four letters of "Tess", and 1 for the
    // NUL alone. The version is returned whatever the size.
    const Case cases[] = {
        {1, 64, "Tessera WIL Extender"},
        {0x10001, 64, "Tessera WIL Extender"},  // only the low 16 bits count
        {1, 5, "Tess"},
        {1, 1, ""},
        {1, 0, nullptr},
        {1, -4, nullptr},
    };
    for (const Case &c : cases) {
        char szBuffer[64];
        // The fill makes an untouched buffer tell apart from one that received an empty string,
        // whose first byte would be NUL.
        std::memset(szBuffer, '#', sizeof szBuffer);
        EXPECT_EQ(harness::Extender().Query()(c.dwRequest, szBuffer, c.nSize), 40000);
        if (c.lpszWritten)
            EXPECT_STREQ(szBuffer, c.lpszWritten) << "size " << c.nSize;
        else
            EXPECT_EQ(szBuffer[0], '#') << "size " << c.nSize;
    }
    EXPECT_EQ(harness::Extender().Query()(1, nullptr, 64), 40000);
}

TEST(QueryTest, InterfaceLevelAndOtherRequests)
{
    const LONG offered123[] = {1, 2, 3};
    const LONG offered34[] = {3, 4};
    // For request 2 the buffer is an input: the levels the host offers, with the size argument as
    // their count in elements, not bytes. The cast is needed because the same parameter is a
    // writable buffer for request 1.
    auto query = [](DWORD dwRequest, const LONG *lpLevels, LONG nCount) {
        return harness::Extender().Query()(dwRequest, const_cast<LONG *>(lpLevels), nCount);
    };
    EXPECT_EQ(query(2, offered123, 3), -1);
    // The answer is the level chosen from the offer, 4 here. An offer of 1 to 3 has no match and
    // gives -1.
    EXPECT_EQ(query(2, offered34, 2), 4);
    EXPECT_EQ(query(0x30002, offered34, 2), 4);
    EXPECT_EQ(query(2, offered34, 1), -1) << "only the given count is read";
    EXPECT_EQ(query(2, offered34, 0), -1);
    EXPECT_EQ(query(2, nullptr, 2), -1);
    EXPECT_EQ(query(0, offered34, 2), 0);
    EXPECT_EQ(query(3, offered34, 2), 0);
}

// A refusal's text fills the buffer the host gave, cut to its size; a
// size of 0 or less leaves the buffer as it was.
void ExpectTextCutToBuffer(const char *lpszBuffer, LONG nSize, const std::string &sText)
{
    // One byte of the size goes to the NUL: 11 keeps ten characters, "Tessera re", and 1 keeps
    // none, so the buffer holds an empty string.
    if (nSize > 0)
        EXPECT_EQ(std::string(lpszBuffer), sText.substr(0, nSize - 1)) << "size " << nSize;
    else
        EXPECT_EQ(lpszBuffer[0], '#') << "size " << nSize << ": the buffer is not touched";
}

TEST(InitializeTest, RefusesHostsBefore1004WithTheTextCutToTheBuffer)
{
    const std::string sMessage = "Tessera requires DedEzova 2004B or later.";
    for (LONG nSize : {256, 11, 1, 0, -4}) {
        HostServices services = ServicesOfVersion(1003);
        // A slot that is not null beforehand shows a write of null as well as a write of a
        // context.
        LPVOID lpSlot = &services;  // any value the extender must leave alone
        char szBuffer[256];
        std::memset(szBuffer, '#', sizeof szBuffer);
        EXPECT_EQ(Control(CODE_INITIALIZE, &services, &lpSlot, szBuffer, nSize), -1);
        ExpectTextCutToBuffer(szBuffer, nSize, sMessage);
        EXPECT_EQ(lpSlot, &services) << "the slot is not touched";
    }
    // Here the size is positive but there is no buffer, so the refusal has to come back without a
    // write through the null pointer.
    HostServices services = ServicesOfVersion(0);
    LPVOID lpSlot = nullptr;
    EXPECT_EQ(Control(CODE_INITIALIZE, &services, &lpSlot, nullptr, 256), -1);
    EXPECT_EQ(lpSlot, nullptr);
}

TEST(InitializeTest, MakesAContextForEachInitializationAndReleasesIt)
{
    // 1004 is the lowest version accepted, one above the refused 1003; the other value stands for
    // much later hosts.
    for (DWORD dwVersion : {1004u, 0x0FFFFFFFu}) {
        HostServices services = ServicesOfVersion(dwVersion);
        LPVOID lpFirst = nullptr, lpSecond = nullptr;
        EXPECT_EQ(Control(0xFFFF, &services, &lpFirst, nullptr, 0), 10) << "low 16 bits: -1";
        EXPECT_EQ(Control(CODE_INITIALIZE, &services, &lpSecond, nullptr, 0), 10);
        EXPECT_NE(lpFirst, nullptr);
        EXPECT_NE(lpSecond, nullptr);
        // Both contexts are alive at this point, so equal pointers would mean that two
        // initializations share one, and the first termination would take it from the second.
        EXPECT_NE(lpFirst, lpSecond);
        EXPECT_EQ(Control(CODE_TERMINATE, nullptr, &lpFirst, nullptr, 0), 1);
        EXPECT_EQ(Control(CODE_TERMINATE, nullptr, &lpSecond, nullptr, 0), 1);
    }
}

#ifndef _WIN32
TEST(InitializeTest, WithoutMemoryForTheContextLeaves913InTheBuffer)
{
    for (LONG nSize : {256, 8, 0, -1}) {
        HostServices services = ServicesOfVersion(1004);
        LPVOID lpSlot = nullptr;
        char szBuffer[256];
        std::memset(szBuffer, '#', sizeof szBuffer);
        platform::ResetAllocations();
        // Allocation 1 is the context's own. The fault is switched off again right after the call,
        // so that it cannot reach the allocations of the checks or of later tests.
        platform::FailAllocationAt(1);
        EXPECT_EQ(Control(CODE_INITIALIZE, &services, &lpSlot, szBuffer, nSize), -1);
        platform::FailAllocationAt(0);
        ExpectTextCutToBuffer(szBuffer, nSize, harness::MessageText(message_texts::MSG_NO_MEMORY));
        EXPECT_EQ(lpSlot, nullptr);
    }
    // Without a buffer the refusal is the status alone.
    HostServices services = ServicesOfVersion(1004);
    LPVOID lpSlot = nullptr;
    platform::ResetAllocations();
    platform::FailAllocationAt(1);
    EXPECT_EQ(Control(CODE_INITIALIZE, &services, &lpSlot, nullptr, 256), -1);
    platform::FailAllocationAt(0);
    EXPECT_EQ(lpSlot, nullptr);
}
#endif

// The table as the host must receive it: names lower-cased, lengths set.
struct ExpectedEntry {
    LONG lId;
    DWORD dwArgTypes;
    BYTE bMinArgs;
    BYTE bOptArgs;
    const char *lpszName;
};

// The order matters: an entry's place, counted from 0, is the index the host enumerates with,
// while its id is that index plus 10.
const ExpectedEntry ExpectedTable[] = {
    {10, 0x00, 0, 1, "tesseraversion"},  {11, 0x03, 1, 4, "arraysort"},
    {12, 0x03, 1, 4, "arraysortnc"},     {13, 0x03, 1, 0, "arrayduplicate"},
    {14, 0xF3, 3, 4, "arrayresize"},     {15, 0x01, 1, 0, "arrayizebytes"},
    {16, 0x13, 1, 4, "arraytolist"},     {17, 0xF3, 2, 3, "arrayitemlocate"},
    {18, 0xF3, 2, 3, "arrayitemlocatenc"}, {19, 0x03, 1, 5, "arrayclear"},
};

class EnumerateTest : public testing::Test {
protected:
    // If the assertion fails, the test body is skipped but TearDown still runs, then with whatever
    // the slot holds.
    void SetUp() override
    {
        services = ServicesOfVersion(1004);
        ASSERT_EQ(Control(CODE_INITIALIZE, &services, &lpContext, nullptr, 0), 10);
    }
    void TearDown() override { Control(CODE_TERMINATE, nullptr, &lpContext, nullptr, 0); }

    HostServices services;
    LPVOID lpContext = nullptr;
};

TEST_F(EnumerateTest, DeliversTheTenFunctionsByteForByte)
{
    LONG n = 0;
    for (const ExpectedEntry &expected : ExpectedTable) {
        unsigned char record[sizeof(CommandExt)];
        // The record and the expected bytes start from the same fill, so a byte written after the
        // name's NUL shows up as a difference.
        std::memset(record, 0xEE, sizeof record);
        ASSERT_EQ(Control(CODE_ENUMERATE, nullptr, nullptr, record, n), 1) << n;
        unsigned char want[sizeof(CommandExt)];
        std::memset(want, 0xEE, sizeof want);
        // Members not set below are expected to be zero.
        CommandExt head{};
        head.lId = expected.lId;
        head.lKind = refhost::ENTRY_FUNCTION;
        head.dwArgTypes = expected.dwArgTypes;
        head.bMinArgs = expected.bMinArgs;
        head.bOptArgs = expected.bOptArgs;
        // The length leaves out the NUL, though the NUL itself is copied with the name.
        head.wNameLen = static_cast<WORD>(std::strlen(expected.lpszName));
        std::memcpy(want, &head, offsetof(CommandExt, szName));
        // The name and its NUL are written; the bytes after stay the host's.
        std::memcpy(want + offsetof(CommandExt, szName), expected.lpszName,
                    std::strlen(expected.lpszName) + 1);
        EXPECT_EQ(std::vector<unsigned char>(record, record + sizeof record),
                  std::vector<unsigned char>(want, want + sizeof want))
            << expected.lpszName;
        ++n;
    }
}

TEST_F(EnumerateTest, EndsAfterTheTenthAndSkipsANullRecord)
{
    unsigned char record[sizeof(CommandExt)];
    std::memset(record, 0xEE, sizeof record);
    // Valid indexes run from 0 to 9, so 10 is the first past the end; a negative index ends the
    // enumeration too.
    for (LONG n : {10, 11, 1000, -1}) {
        EXPECT_EQ(Control(CODE_ENUMERATE, nullptr, nullptr, record, n), 0) << n;
        EXPECT_EQ(record[0], 0xEE) << "nothing written past the end";
    }
    // A valid index without a record still answers 1, so the null pointer is not mistaken for the
    // end of the table.
    EXPECT_EQ(Control(CODE_ENUMERATE, nullptr, nullptr, nullptr, 3), 1);
    EXPECT_EQ(Control(0x1FFFE, nullptr, nullptr, record, 0), 1) << "low 16 bits: -2";
}

}  // namespace
