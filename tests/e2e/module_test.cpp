// The host finds the extender's two exports, linked in or loaded, and walks
// it through its life: query, initialize, enumerate, call, terminate.
#include "e2e/harness.h"

using harness::Extender;
using refhost::CommandExt;
using refhost::ExtenderModule;
using refhost::Host;
using refhost::Outcome;

namespace {

// One whole life of the extender through a module: the answers a host relies
// on before it uses any array function.
void ExpectWorkingExtender(const ExtenderModule &module)
{
    std::string sName;
    EXPECT_EQ(module.QueryNameAndVersion(&sName), 40000);
    EXPECT_EQ(sName, "Tessera WIL Extender");
    EXPECT_EQ(module.QueryInterfaceLevel({3, 4}), 4);

    Host host;
    ASSERT_EQ(host.Initialize(module), 10);
    std::vector<CommandExt> table = host.Enumerate();
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(table[3].lId, harness::FN_DUPLICATE);
    EXPECT_STREQ(table[3].szName, "arrayduplicate");

    Outcome version = host.Call(harness::FN_VERSION);
    EXPECT_TRUE(version.Succeeded());
    EXPECT_EQ(version.value, refhost::Value(40000));
    EXPECT_EQ(version.nReturned, 1);
    EXPECT_TRUE(version.bEchoed);

    Outcome unknown = host.Call(21);
    EXPECT_EQ(unknown.nResults, 1);
    EXPECT_EQ(unknown.nKind, harness::KIND_PLAIN);
    EXPECT_EQ(unknown.Message(), "100:  Tessera: Unknown Function.");
    EXPECT_EQ(host.Terminate(), 1);
}

TEST(ModuleTest, TheHarnessExtenderWorks) { ExpectWorkingExtender(Extender()); }

// The library a host loads by path has the same two exports.
TEST(ModuleTest, LoadedLibraryWorks) { ExpectWorkingExtender(ExtenderModule::Load(harness::LibraryPath())); }

#ifdef _WIN32
// A host may also find the exports by their ordinals.
TEST(ModuleTest, ExportsResolveByOrdinal)
{
    ExpectWorkingExtender(ExtenderModule::LoadByOrdinal(harness::LibraryPath()));
}
#endif

TEST(ModuleTest, MissingLibraryIsReported)
{
    EXPECT_THROW(ExtenderModule::Load("no-such-extender-library"), std::runtime_error);
}

// A host too old is refused with the message cut to the host's buffer.
TEST(ModuleTest, OldHostIsRefused)
{
    Host host(1003);
    std::string sMessage;
    EXPECT_EQ(host.Initialize(Extender(), &sMessage, 8), -1);
    EXPECT_EQ(sMessage, "Tessera");
    EXPECT_FALSE(host.Initialized());
}

}  // namespace
