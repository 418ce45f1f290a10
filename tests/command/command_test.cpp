// The tessera command end to end: each case spawns the command, which loads
// the library built beside it, and checks what it printed and its exit
// status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "run.h"
#include "terminal_safe.h"

namespace {

using command::Finished;
using command::Launch;
using command::RunCommand;

// The exit statuses the command documents.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_EXTENDER = 1;
constexpr int EXIT_SCRIPT = 2;
constexpr int EXIT_ENVIRONMENT = 3;

// Cases of the tables below show as their names when a test fails.
template <typename Case>
    requires requires(const Case &c) { c.lpszName; }
void PrintTo(const Case &c, std::ostream *lpOut)
{
    *lpOut << c.lpszName;
}

Finished RunScript(const std::string &sScript) { return RunCommand({"-e", sScript}); }

// A script file that removes itself at the end of the test.
class ScriptFile {
public:
    explicit ScriptFile(const std::string &sText)
    {
        char szPath[] = "/tmp/tessera-script-XXXXXX";
        int fd = mkstemp(szPath);
        if (fd < 0) throw std::runtime_error("no temporary file");
        close(fd);
        sPath = szPath;
        std::ofstream(sPath, std::ios::binary) << sText;
    }
    ~ScriptFile() { std::remove(sPath.c_str()); }
    const std::string &Path() const { return sPath; }

private:
    std::string sPath;
};

// ---------------------------------------------------------------------------
// Runs whose whole output is known: the arguments, what the command prints
// on each stream, and its exit status. The tables below, each for one
// concern, share the one test.

struct RunCase {
    const char *lpszName;
    std::vector<std::string> args;
    const char *lpszOut;
    const char *lpszErr;
    int nStatus;
};

class Run : public testing::TestWithParam<RunCase> {};

TEST_P(Run, PrintsExactlyThisAndExitsWithItsStatus)
{
    Finished run = RunCommand(GetParam().args);
    EXPECT_EQ(run.sOut, GetParam().lpszOut);
    EXPECT_EQ(run.sErr, GetParam().lpszErr);
    EXPECT_EQ(run.nStatus, GetParam().nStatus);
}

// The test's name for a case.
std::string CaseName(const testing::TestParamInfo<RunCase> &info) { return info.param.lpszName; }

// ---------------------------------------------------------------------------
// One short script per script function: what a user sees on success.

const RunCase FunctionCases[] = {
    {"TesseraVersion", {"-e", "TesseraVersion(); TesseraVersion(0); TesseraVersion(1); TesseraVersion(2)"},
     "40000\n40000\n10\n0\n", "", EXIT_DONE},
    // The argument array is left as it was; descending is argument 2, the
    // key column argument 3.
    {"ArraySort", {"-e",
     "a = [[3, 'c'], [1, 'b'], [2, 'a']]\n"
     "ArraySort(a); ArraySort(a, 1); ArraySort(a, 0, 1); a"},
     "[[1, \"b\"], [2, \"a\"], [3, \"c\"]]\n[[3, \"c\"], [2, \"a\"], [1, \"b\"]]\n"
     "[[2, \"a\"], [1, \"b\"], [3, \"c\"]]\n[[3, \"c\"], [1, \"b\"], [2, \"a\"]]\n", "", EXIT_DONE},
    {"ArraySortNC", {"-e", "ArraySort(['b', 'a', 'B']); ArraySortNC(['b', 'a', 'B'])"},
     "[\"B\", \"a\", \"b\"]\n[\"a\", \"b\", \"B\"]\n", "", EXIT_DONE},
    {"ArrayDuplicate", {"-e", "ArrayDuplicate([[1, 2.5], ['x', 'y']])"}, "[[1, 2.5], [\"x\", \"y\"]]\n", "", EXIT_DONE},
    {"ArrayResize", {"-e", "ArrayResize([1, 2, 3], 0, 5); ArrayResize([[1, 2], [3, 4]], 'x', 3, 3)"},
     "[1, 2, 3, 0, 0]\n[[1, 2, \"x\"], [3, 4, \"x\"], [\"x\", \"x\", \"x\"]]\n", "", EXIT_DONE},
    {"ArrayizeBytes", {"-e", "ArrayizeBytes('abc'); ArrayizeBytes('')"}, "[\"a\", \"b\", \"c\"]\n[\" \"]\n", "", EXIT_DONE},
    {"ArrayToList", {"-e",
     "a = ['a', 5, 'c']; ArrayToList(a); ArrayToList(a, ','); ArrayToList(a, '', 0, 1)\n"
     "ArrayToList([[1, 'x'], [2, 'y']], '-', 1)"},
     "a\\t5\\tc\na,5,c\n5c\nx-y\n", "", EXIT_DONE},
    {"ArrayItemLocate", {"-e",
     "a = [[1, 'x'], [5, 'ABC'], [5, 'y']]\n"
     "ArrayItemLocate(a, 5); ArrayItemLocate(a, '5'); ArrayItemLocate(a, 5, 0, 2)\n"
     "ArrayItemLocate(a, 'abc', 1); ArrayItemLocate(a, 7)"},
     "1\n1\n2\n-1\n-1\n", "", EXIT_DONE},
    {"ArrayItemLocateNC", {"-e", "ArrayItemLocateNC([[1, 'x'], [5, 'ABC']], 'abc', 1)"}, "1\n", "", EXIT_DONE},
    // ArrayClear changes the array it is given and counts what it cleared.
    {"ArrayClear", {"-e", "a = [[1, 2], [3, 4]]; ArrayClear(a, 1); a; ArrayClear(a); a"},
     "2\n[[1, 2], [<empty>, <empty>]]\n4\n[[<empty>, <empty>], [<empty>, <empty>]]\n", "", EXIT_DONE},
};

INSTANTIATE_TEST_SUITE_P(AllTen, Run, testing::ValuesIn(FunctionCases), CaseName);

TEST(FunctionScript, TheReadmeExampleJoinsTheSortedArray)
{
    Finished run = RunScript("a = [3, 1, 2]; ArrayToList(ArraySort(a), \",\")");
    EXPECT_EQ(run.sOut, "1,2,3\n");
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

// ---------------------------------------------------------------------------
// Errors the extender reports: kind and text as given, the place, and the
// exit status; nothing after the failing statement runs.

const RunCase ExtenderErrorCases[] = {
    {"BadVersionSelector", {"-e", "TesseraVersion(3)"}, "",
     "-e:1:1: error (kind -1): 101:  Invalid parameter for ArrayVersion\n"
     "    TesseraVersion(3)\n"
     "    ^\n", EXIT_EXTENDER},
    {"StopsAtTheFailingStatement", {"-e", "TesseraVersion(1); TesseraVersion(-1); TesseraVersion(2)"}, "10\n",
     "-e:1:20: error (kind -1): 101:  Invalid parameter for ArrayVersion\n"
     "    TesseraVersion(1); TesseraVersion(-1); TesseraVersion(2)\n"
     "                       ^\n", EXIT_EXTENDER},
    // The mark names the inner call that failed.
    {"NestedCall", {"-e", "ArrayToList(ArrayResize([1], 0, 2, 0, 1))"}, "",
     "-e:1:13: error (kind -1): 113:  Cannot have a 0 dimension followed by a non-0 dimension.\n"
     "    ArrayToList(ArrayResize([1], 0, 2, 0, 1))\n"
     "                ^\n", EXIT_EXTENDER},
    {"KindMinusThree", {"-e", "ArrayResize([1], [2], 3)"}, "",
     "-e:1:1: error (kind -3): 112:  Initial Value for arrays cannot be another array.\n"
     "    ArrayResize([1], [2], 3)\n"
     "    ^\n", EXIT_EXTENDER},
    {"ClearOutsideTheArray", {"-e", "a = [[1, 2], [3, 4]]\nArrayClear(a, 0, 2)"}, "",
     "-e:2:1: error (kind -1): 119:  ArrayClear index is greater than array dimensions\n"
     "    ArrayClear(a, 0, 2)\n"
     "    ^\n", EXIT_EXTENDER},
    // A negative column reaches the host as a large index, which it refuses.
    {"HostStatus", {"-e", "ArrayItemLocate([1, 2], 1, -1)"}, "",
     "-e:1:1: error (kind -3): 2008: Unable to get array value, Error #8 - Subscript out of bounds.\n"
     "    ArrayItemLocate([1, 2], 1, -1)\n"
     "    ^\n", EXIT_EXTENDER},
};

INSTANTIATE_TEST_SUITE_P(ExtenderErrors, Run, testing::ValuesIn(ExtenderErrorCases), CaseName);

TEST(ExtenderErrorScript, FileErrorNamesItsLineAndStopsThere)
{
    ScriptFile file("a = [1, 2]\nTesseraVersion(1)\n\n  TesseraVersion(9)  # fails\nTesseraVersion()\n");
    Finished run = RunCommand({file.Path()});
    EXPECT_EQ(run.sOut, "10\n");
    EXPECT_EQ(run.sErr, file.Path() +
                            ":4:3: error (kind -1): 101:  Invalid parameter for ArrayVersion\n"
                            "      TesseraVersion(9)  # fails\n"
                            "      ^\n");
    EXPECT_EQ(run.nStatus, EXIT_EXTENDER);
}

// ---------------------------------------------------------------------------
// Errors of the script itself, found before the extender is called.

const RunCase ScriptErrorCases[] = {
    {"UnknownFunction", {"-e", "a = [1]\nb = ArraySorr(a)"}, "",
     "-e:2:5: error: unknown function 'ArraySorr'\n    b = ArraySorr(a)\n        ^\n", EXIT_SCRIPT},
    {"UnknownVariable", {"-e", "TesseraVersion(); ArraySort(b)"}, "40000\n",
     "-e:1:29: error: unknown variable 'b'\n    TesseraVersion(); ArraySort(b)\n                                ^\n", EXIT_SCRIPT},
    {"FunctionWithoutParentheses", {"-e", "TesseraVersion"}, "",
     "-e:1:1: error: 'TesseraVersion' is a function: call it as TesseraVersion(...)\n"
     "    TesseraVersion\n    ^\n", EXIT_SCRIPT},
    // A syntax error anywhere stops the script before anything runs.
    {"SyntaxErrorBeforeAnythingRuns", {"-e", "TesseraVersion()\nTesseraVersion(1))"}, "",
     "-e:2:18: error: expected the end of the statement, found ')'\n"
     "    TesseraVersion(1))\n                     ^\n", EXIT_SCRIPT},
    {"UnclosedBracket", {"-e", "a = [1, 2"}, "", "-e:1:5: error: '[' is not closed\n    a = [1, 2\n        ^\n", EXIT_SCRIPT},
    {"MissingComma", {"-e", "[1 2]"}, "", "-e:1:4: error: expected ',' or ']', found the number 2\n    [1 2]\n       ^\n", EXIT_SCRIPT},
    {"UnclosedText", {"-e", "x = 'abc"}, "", "-e:1:5: error: the text is not closed on its line\n    x = 'abc\n        ^\n", EXIT_SCRIPT},
    {"UnexpectedCharacter", {"-e", "x = 5 * 2"}, "", "-e:1:7: error: unexpected character '*'\n    x = 5 * 2\n          ^\n", EXIT_SCRIPT},
    {"SignBeforeName", {"-e", "x = -y"}, "", "-e:1:5: error: a sign goes only before a number\n    x = -y\n        ^\n", EXIT_SCRIPT},
    {"IntegerOutOfRange", {"-e", "2147483648"}, "",
     "-e:1:1: error: the integer 2147483648 is out of range (-2147483648 to 2147483647)\n"
     "    2147483648\n    ^\n", EXIT_SCRIPT},
    {"EmptyArray", {"-e", "[]"}, "", "-e:1:1: error: an array needs at least one element\n    []\n    ^\n", EXIT_SCRIPT},
    {"RaggedArray", {"-e", "[[1, 2], [3]]"}, "",
     "-e:1:10: error: the array is not rectangular: the first list of this level has 2 elements, this one 1\n"
     "    [[1, 2], [3]]\n             ^\n", EXIT_SCRIPT},
    {"ListWhereValueExpected", {"-e", "[1, [2]]"}, "",
     "-e:1:5: error: the array is not rectangular: a list where the first element of this level is a single value\n"
     "    [1, [2]]\n        ^\n", EXIT_SCRIPT},
    {"SixLevels", {"-e", "[[[[[[1]]]]]]"}, "",
     "-e:1:6: error: an array has at most 5 dimensions (bracket levels)\n    [[[[[[1]]]]]]\n         ^\n", EXIT_SCRIPT},
    {"ArrayInsideArray", {"-e", "a = [1]; [a, 2]"}, "",
     "-e:1:11: error: an array element cannot be an array; nest brackets instead\n"
     "    a = [1]; [a, 2]\n              ^\n", EXIT_SCRIPT},
};

INSTANTIATE_TEST_SUITE_P(ScriptErrors, Run, testing::ValuesIn(ScriptErrorCases), CaseName);

// ---------------------------------------------------------------------------
// Arguments: counts and types from the enumerated table, and the host's
// conversions.

const RunCase ArgumentErrorCases[] = {
    {"TooFew", {"-e", "ArrayDuplicate()"}, "",
     "-e:1:1: error: ArrayDuplicate takes exactly 1 argument, 0 given\n    ArrayDuplicate()\n    ^\n", EXIT_SCRIPT},
    {"TooMany", {"-e", "a = [1]; ArraySort(a, 0, 0, 0, 0, 0)"}, "",
     "-e:1:10: error: ArraySort takes 1 to 5 arguments, 6 given\n"
     "    a = [1]; ArraySort(a, 0, 0, 0, 0, 0)\n             ^\n", EXIT_SCRIPT},
    {"TooManyForOptionalOnly", {"-e", "TesseraVersion(1, 2)"}, "",
     "-e:1:1: error: TesseraVersion takes at most 1 argument, 2 given\n    TesseraVersion(1, 2)\n    ^\n", EXIT_SCRIPT},
    {"IntegerWhereArrayDeclared", {"-e", "ArraySort(5)"}, "",
     "-e:1:11: error: ArraySort: argument 1 must be an array, not the integer 5\n    ArraySort(5)\n              ^\n", EXIT_SCRIPT},
    {"TextThatIsNoInteger", {"-e", "ArraySort([1], 'x')"}, "",
     "-e:1:16: error: ArraySort: argument 2 must be an integer, not the text 'x'\n"
     "    ArraySort([1], 'x')\n                   ^\n", EXIT_SCRIPT},
    // A text passes for an integer only as digits with at most a leading
    // '-': no sign '+', no blank before or after.
    {"TextWithAPlusSign", {"-e", "ArraySort([1, 2], '+1')"}, "",
     "-e:1:19: error: ArraySort: argument 2 must be an integer, not the text '+1'\n"
     "    ArraySort([1, 2], '+1')\n                      ^\n", EXIT_SCRIPT},
    {"TextWithALeadingBlank", {"-e", "ArraySort([1, 2], ' 1')"}, "",
     "-e:1:19: error: ArraySort: argument 2 must be an integer, not the text ' 1'\n"
     "    ArraySort([1, 2], ' 1')\n                      ^\n", EXIT_SCRIPT},
    {"TextWithATrailingBlank", {"-e", "ArraySort([1, 2], '1 ')"}, "",
     "-e:1:19: error: ArraySort: argument 2 must be an integer, not the text '1 '\n"
     "    ArraySort([1, 2], '1 ')\n                      ^\n", EXIT_SCRIPT},
    {"FloatingWhereIntegerDeclared", {"-e", "TesseraVersion(1.5)"}, "",
     "-e:1:16: error: TesseraVersion: argument 1 must be an integer, not the floating value 1.5\n"
     "    TesseraVersion(1.5)\n                   ^\n", EXIT_SCRIPT},
    {"ArrayWhereStringDeclared", {"-e", "ArrayizeBytes([1])"}, "",
     "-e:1:15: error: ArrayizeBytes: argument 1 must be a string, not an array\n"
     "    ArrayizeBytes([1])\n                  ^\n", EXIT_SCRIPT},
};

INSTANTIATE_TEST_SUITE_P(ArgumentErrors, Run, testing::ValuesIn(ArgumentErrorCases), CaseName);

class ArgumentError : public testing::TestWithParam<RunCase> {};

// With --trace a call that reached the extender would show; none may.
TEST_P(ArgumentError, IsRefusedBeforeTheCall)
{
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), "--trace");
    Finished traced = RunCommand(args);
    EXPECT_EQ(traced.sErr.find("call "), std::string::npos) << traced.sErr;
    EXPECT_EQ(traced.nStatus, EXIT_SCRIPT);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentError, testing::ValuesIn(ArgumentErrorCases), CaseName);

// Names are case-blind; texts that read as integers pass for integers and
// numbers gain a text where a string is declared.
TEST(Arguments, AreConvertedToTheDeclaredTypes)
{
    Finished run = RunScript(
        "TESSERAVERSION('1'); tesseraversion(\"2\")\n"
        "ArrayizeBytes(42); ArrayizeBytes(-0.5)\n"
        "ArrayToList([1, 2], 0); Abc = [2, 1]; ARRAYSORT(abc, '1')\n"
        "TesseraVersion('001'); TesseraVersion('-0')");
    EXPECT_EQ(run.sErr, "");
    EXPECT_EQ(run.sOut,
              "10\n0\n[\"4\", \"2\"]\n[\"-\", \"0\", \".\", \"5\"]\n102\n[2, 1]\n10\n40000\n");
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

// The trace shows what the host passes: the value's own form and the
// declared one it gained.
TEST(Arguments, TraceShowsTheConvertedForms)
{
    Finished run = RunCommand({"--trace", "-e", "TesseraVersion('2'); ArrayizeBytes(7)"});
    EXPECT_NE(run.sErr.find("call TesseraVersion(2|\"2\") as code 10\n"), std::string::npos) << run.sErr;
    EXPECT_NE(run.sErr.find("call ArrayizeBytes(7|\"7\") as code 15\n"), std::string::npos) << run.sErr;
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

// ---------------------------------------------------------------------------
// Tracing: every request of a call, in order, and the count by kind.

TEST(Trace, ListsEveryRequestOfACall)
{
    Finished run = RunCommand({"--trace", "-e", "a = [[1, 2], [3, 4]]\nArrayClear(a, 1)"});
    EXPECT_EQ(run.sOut, "2\n");
    EXPECT_EQ(run.sErr,
              "array #1 made from the literal at 1:5, 4 elements\n"
              "call ArrayClear(array #1, 1) as code 19\n"
              "  describe #1\n"
              "  clear #1 (1, 0, 0, 0, 0)\n"
              "  clear #1 (1, 1, 0, 0, 0)\n"
              "  3 requests: 1 describe, 2 clear\n");
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

TEST(Trace, CountsTheCostOfACopy)
{
    Finished run = RunCommand({"--trace", "-e", "ArrayDuplicate([[1, 2], [3, 4], [5, 6]])"});
    EXPECT_NE(run.sErr.find("  14 requests: 1 describe, 1 create, 6 get, 6 store\n"), std::string::npos)
        << run.sErr;
    EXPECT_NE(run.sErr.find("  create #2\n"), std::string::npos) << run.sErr;
    EXPECT_NE(run.sErr.find("  store #2 (2, 1, 0, 0, 0)\n"), std::string::npos) << run.sErr;
    // The literal and the unassigned result both go after the statement.
    EXPECT_NE(run.sErr.find("array #1 freed"), std::string::npos);
    EXPECT_NE(run.sErr.find("array #2 freed"), std::string::npos);
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

TEST(Trace, ShowsARefusedRequestWithItsStatus)
{
    Finished run = RunCommand({"--trace", "-e", "ArrayItemLocate([1, 2], 1, -1)"});
    EXPECT_NE(run.sErr.find("  get #1 (0, 4294967295, 0, 0, 0) -> status 8\n"), std::string::npos) << run.sErr;
    EXPECT_EQ(run.nStatus, EXIT_EXTENDER);
}

// A literal of one element is counted in the singular.
TEST(Trace, CountsTheElementsOfALiteral)
{
    Finished run = RunCommand({"--trace", "-e", "[5]; [5, 6]"});
    EXPECT_EQ(run.sErr,
              "array #1 made from the literal at 1:1, 1 element\n"
              "array #1 freed: no variable names it\n"
              "array #2 made from the literal at 1:6, 2 elements\n"
              "array #2 freed: no variable names it\n");
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

TEST(Trace, AFailedCallFreesItsResultArray)
{
    Finished run = RunCommand({"--trace", "-e", "ArrayResize([1, 2], 0, 3, 0, 1)"});
    EXPECT_NE(run.sErr.find("113:"), std::string::npos) << run.sErr;
    EXPECT_EQ(run.sErr.find("warning"), std::string::npos) << run.sErr;
    EXPECT_EQ(run.nStatus, EXIT_EXTENDER);
}

// ---------------------------------------------------------------------------
// An extender that breaks the host's rules: the command says so instead of
// printing a result it cannot trust, and names what a call left behind.

const RunCase BrokenRuleCases[] = {
    {"NoResultCallback", {"--dll", FAKE_EXTENDER_PATH, "-e", "misbehave(0)"}, "",
     "-e:1:1: error: the extender made 0 result callbacks for one call\n    misbehave(0)\n    ^\n", EXIT_EXTENDER},
    {"TwoResultCallbacks", {"--dll", FAKE_EXTENDER_PATH, "-e", "misbehave(4)"}, "",
     "-e:1:1: error: the extender made 2 result callbacks for one call\n    misbehave(4)\n    ^\n", EXIT_EXTENDER},
    {"ForeignHostParameter", {"--dll", FAKE_EXTENDER_PATH, "-e", "misbehave(1)"}, "7\n",
     "warning: the result callback did not carry the call's host parameter and services\n", EXIT_DONE},
    {"ArrayLeftInTheHost", {"--dll", FAKE_EXTENDER_PATH, "-e", "misbehave(2)"}, "7\n",
     "warning: the call left 1 array in the host that it did not return\n", EXIT_DONE},
    {"ChangedArguments", {"--dll", FAKE_EXTENDER_PATH, "-e", "misbehave(3)"}, "7\n", "warning: the extender changed its argument records\n", EXIT_DONE},
};

INSTANTIATE_TEST_SUITE_P(BrokenRules, Run, testing::ValuesIn(BrokenRuleCases), CaseName);

// ---------------------------------------------------------------------------
// Printing.

const RunCase PrintCases[] = {
    {"Scalars", {"-e", "42; -2147483648; 2.0; 0.1; -1.5e300; 'it''s'; \"say \"\"hi\"\"\""},
     "42\n-2147483648\n2.0\n0.1\n-1.5e+300\nit's\nsay \"hi\"\n", "", EXIT_DONE},
    {"TextsQuotedInArrays", {"-e", "['a\"b', '', 3]"}, "[\"a\"\"b\", \"\", 3]\n", "", EXIT_DONE},
    {"ThreeDimensions", {"-e", "[[[1, 2]], [[3, 4]]]"}, "[[[1, 2]], [[3, 4]]]\n", "", EXIT_DONE},
    {"Truncated", {"--show", "3", "-e", "[[1, 2], [3, 4], [5, 6]]"},
     "[[1, 2], [3, ... 1 more], ... 1 more]  (3 x 2: 3 of 6 elements not shown)\n", "", EXIT_DONE},
    {"TruncatedAtTheEndOfARow", {"--show=2", "-e", "[[1, 2], [3, 4], [5, 6]]"},
     "[[1, 2], ... 2 more]  (3 x 2: 4 of 6 elements not shown)\n", "", EXIT_DONE},
    {"ShowZeroShowsAll", {"--show", "0", "-e", "ArrayizeBytes('abcdefgh')"},
     "[\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\"]\n", "", EXIT_DONE},
    {"AssignmentPrintsNothing", {"-e", "a = 1; b = a; B"}, "1\n", "", EXIT_DONE},
    // A text may carry a terminal's control sequences: printed, it is
    // escaped as a message escapes it, bare or quoted in an array.
    {"ControlBytesInTextsEscaped", {"-e", "'a\x1b[31mb'; ['\t', 'x\x7f', '\x9b']"},
     "a\\x1b[31mb\n[\"\\t\", \"x\\x7f\", \"\\x9b\"]\n", "", EXIT_DONE},
    // U+009F is the last C1 control; U+00A0, the no-break space after it,
    // is a character and prints as it is.
    {"LastC1ControlEscapedNoBreakSpaceRaw", {"-e", "'\xc2\x80'; '\xc2\x9f'; ['\xc2\xa0']"},
     "\\xc2\\x80\n\\xc2\\x9f\n[\"\xc2\xa0\"]\n", "", EXIT_DONE},
    // Any count shows an array in both builds: one past 32 bits, and one
    // past 64, which no array reaches either.
    {"ShowPast32Bits", {"--show", "4294967296", "-e", "[1, 2, 3]"}, "[1, 2, 3]\n", "", EXIT_DONE},
    {"ShowPast64Bits", {"--show=99999999999999999999", "-e", "[1, 2, 3]"}, "[1, 2, 3]\n", "", EXIT_DONE},
    {"ArraysSpanLinesCommentsAndBlankStatements",
     {"-e", "# a 2 x 2 array\na = [[1, 2],   # first row\n     [3, 4]]\n;;\na"},
     "[[1, 2], [3, 4]]\n", "", EXIT_DONE},
};

INSTANTIATE_TEST_SUITE_P(Printing, Run, testing::ValuesIn(PrintCases), CaseName);

TEST(Printing, ALargeArrayIsCutAtTheDefaultLimit)
{
    Finished run = RunScript("ArrayizeBytes('" + std::string(1000, 'x') + "')");
    std::string sShown;
    for (int n = 0; n < 100; ++n) sShown += "\"x\", ";
    EXPECT_EQ(run.sOut, "[" + sShown + "... 900 more]  (1000: 900 of 1000 elements not shown)\n");
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

// ---------------------------------------------------------------------------
// Ways to run the command.

TEST(Modes, ReadsAScriptFromStandardInput)
{
    Finished piped = RunCommand({}, "a = [2, 1]\nArraySort(a)\n");
    EXPECT_EQ(piped.sOut, "[1, 2]\n");
    EXPECT_EQ(piped.nStatus, EXIT_DONE);

    Finished dashed = RunCommand({"-"}, "TesseraVersion(5)\n");
    EXPECT_EQ(dashed.sErr.rfind("stdin:1:1: error (kind -1): 101:", 0), 0u) << dashed.sErr;
    EXPECT_EQ(dashed.nStatus, EXIT_EXTENDER);
}

TEST(Modes, LoadsTheLibraryGivenWithDll)
{
    Finished run = RunCommand({"--dll", TESSERA_LIBRARY_PATH, "-e", "TesseraVersion(1)"});
    EXPECT_EQ(run.sOut, "10\n");
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

// A script and a library in a folder whose name holds é and a Cyrillic
// letter, as a user's folder may: names are bytes, passed as they are.
TEST(Modes, RunsAScriptAndALibraryWhateverTheirNames)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "J\xc3\xb6ns-\xd0\x96";
    std::filesystem::create_directories(folder);
    const std::filesystem::path library = folder / "tessera-\xd0\xb4.so";
    const std::filesystem::path script = folder / "caf\xc3\xa9-\xd0\xb4.tsr";
    std::filesystem::copy_file(TESSERA_LIBRARY_PATH, library, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(script, std::ios::binary) << "TesseraVersion(1)\n";
    Finished run = RunCommand({"--dll", library.string(), script.string()});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.sOut, "10\n");
    EXPECT_EQ(run.sErr, "");
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

// Names as a script writer spells them, with the arguments' names and
// defaults, in the order of enumeration.
TEST(Modes, ListsTheEnumeratedFunctions)
{
    Finished run = RunCommand({"--functions"});
    EXPECT_EQ(run.sOut,
              "Tessera WIL Extender 40000\n"
              "  TesseraVersion([selector = 0])                                                   code 10\n"
              "  ArraySort(array [, descending = 0, column = 0, first = 0, last = -1])            code 11\n"
              "  ArraySortNC(array [, descending = 0, column = 0, first = 0, last = -1])          code 12\n"
              "  ArrayDuplicate(array)                                                            code 13\n"
              "  ArrayResize(array, value, size1 [, size2 = 0, size3 = 0, size4 = 0, size5 = 0])  code 14\n"
              "  ArrayizeBytes(text)                                                              code 15\n"
              "  ArrayToList(array [, delimiter = tab, column = 0, first = 0, last = -1])         code 16\n"
              "  ArrayItemLocate(array, value [, column = 0, first = 0, last = -1])               code 17\n"
              "  ArrayItemLocateNC(array, value [, column = 0, first = 0, last = -1])             code 18\n"
              "  ArrayClear(array [, index1, index2, index3, index4, index5])                     code 19\n");
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

// A function the command does not know by name shows what enumeration
// told: its name as delivered and the declared types.
TEST(Modes, ListsAnUnknownFunctionByItsTypes)
{
    Finished run = RunCommand({"--dll", FAKE_EXTENDER_PATH, "--functions"});
    EXPECT_NE(run.sOut.find("\n  misbehave(integer [, any])  code 10\n"), std::string::npos) << run.sOut;
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

// One manual for both builds: it names the library each loads by default.
TEST(Modes, HelpIsAManualPage)
{
    Finished run = RunCommand({"--help"});
    EXPECT_NE(run.sOut.find("libtessera.so, or tessera.dll on Windows"), std::string::npos) << run.sOut;
    for (const char *lpszSection : {"NAME\n", "SYNOPSIS\n", "OPTIONS\n", "STATEMENTS\n", "ARGUMENTS\n",
                                    "OUTPUT\n", "EXIT STATUS\n", "EXAMPLES\n"})
        EXPECT_NE(run.sOut.find(lpszSection), std::string::npos) << lpszSection;
    EXPECT_EQ(run.nStatus, EXIT_DONE);
}

struct UsageCase {
    const char *lpszName;
    std::vector<std::string> args;
    const char *lpszErrStart;
};

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, IsRefusedWithStatusThree)
{
    Finished run = RunCommand(GetParam().args);
    EXPECT_EQ(run.sErr.rfind(GetParam().lpszErrStart, 0), 0u) << run.sErr;
    EXPECT_EQ(run.sOut, "");
    EXPECT_EQ(run.nStatus, EXIT_ENVIRONMENT);
}

const UsageCase UsageCases[] = {
    {"UnknownOption", {"--frobnicate"}, "tessera: unknown option '--frobnicate'\nusage: tessera"},
    {"MissingStatements", {"-e"}, "tessera: -e needs statements\nusage: tessera"},
    {"TwoScripts", {"-e", "1", "file"}, "tessera: give one of -e STATEMENTS or FILE\n"},
    {"TwoScriptFiles", {"a.tsr", "b.tsr"}, "tessera: give one of -e STATEMENTS or FILE\n"},
    // What cmd.exe passes of -e 'a = 1': the quotes, split at the blanks.
    {"SingleQuotesSplitAtBlanks", {"-e", "'a", "=", "1'"},
     "tessera: give one of -e STATEMENTS or FILE (cmd.exe passes single quotes on: put the statements in double "
     "quotes)\n"},
    {"NegativeShow", {"--show", "-1", "-e", "1"}, "tessera: --show needs a count of elements, not '-1'\n"},
    {"BadShow", {"--show", "many", "-e", "1"}, "tessera: --show needs a count of elements, not 'many'\n"},
    {"MissingFile", {"/nonexistent/script"}, "tessera: cannot read /nonexistent/script: No such file"},
    // After "--" an argument that looks like an option is the script's name.
    {"OptionsEndAtDashDash", {"--", "-e"}, "tessera: cannot read -e: No such file or directory\n"},
    {"FunctionsWithStatements", {"--functions", "-e", "1"},
     "tessera: --functions runs no statements: give it without -e STATEMENTS or FILE\nusage: tessera"},
    {"FunctionsWithAFile", {"--functions", "script.tsr"},
     "tessera: --functions runs no statements: give it without -e STATEMENTS or FILE\nusage: tessera"},
    {"MissingLibrary", {"--dll", "/nonexistent/libtessera.so", "-e", "1"},
     "tessera: cannot load /nonexistent/libtessera.so"},
    {"NotAnExtender", {"--dll", "libc.so.6", "-e", "1"}, "tessera: libc.so.6 lacks the extender's exports\n"},
    {"RefusedInitialization", {"--dll", FAKE_EXTENDER_REFUSING_PATH, "-e", "1"},
     "tessera: " FAKE_EXTENDER_REFUSING_PATH ": the extender refused to initialize: this extender refuses every host\n"},
    {"NoInterfaceLevel", {"--dll", FAKE_EXTENDER_LEVELLESS_PATH, "-e", "1"},
     "tessera: " FAKE_EXTENDER_LEVELLESS_PATH ": the extender does not speak interface level 4\n"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, Usage, testing::ValuesIn(UsageCases),
                         [](const auto &info) { return std::string(info.param.lpszName); });

// Ctrl-C drops the line being typed, or the lines of an open bracket, and
// the session goes on with its variables.
TEST(Modes, CtrlCAtThePromptDropsTheLine)
{
    const std::string sTypedAndDropped = std::string("ArraySort(a, 1") + command::CTRL_C;
    Finished run = command::RunOnTerminal(
        {"a = [2, 1]", sTypedAndDropped, "b = [1,", std::string(1, command::CTRL_C), "b", "ArraySort(a)"});
    EXPECT_EQ(run.nStatus, EXIT_DONE);
    // What the terminal echoes of a line it then drops varies with timing.
    EXPECT_NE(run.sOut.find("^C\ntessera> b = [1,\n   ...> ^C\ntessera> b\nerror: unknown variable 'b'\n"),
              std::string::npos)
        << run.sOut;
    EXPECT_NE(run.sOut.find("tessera> ArraySort(a)\n[1, 2]\n"), std::string::npos) << run.sOut;
}

// A console that passes Ctrl-D on as a character (a wine console does)
// gets a line holding only it; that line ends the session as the key does,
// and so does Ctrl-Z's. Ctrl-V passes the key through the terminal here.
TEST(Modes, ALineOfAnEndKeyEndsThePrompt)
{
    for (char chKey : {command::CTRL_D, '\x1a'}) {
        const std::string sKeyLine = std::string(1, command::CTRL_V) + chKey;
        Finished run = command::RunOnTerminal({"TesseraVersion(1)", sKeyLine, "TesseraVersion(2)"});
        EXPECT_EQ(run.nStatus, EXIT_DONE);
        EXPECT_NE(run.sOut.find("tessera> TesseraVersion(1)\n10\ntessera> "), std::string::npos) << run.sOut;
        EXPECT_EQ(run.sOut.find("unexpected character"), std::string::npos) << run.sOut;
        EXPECT_EQ(run.sOut.find("TesseraVersion(2)"), std::string::npos) << run.sOut;
    }
}

// Ctrl-C while a line runs lets the running call end and drops the rest of
// the line; the session goes on.
TEST(Modes, CtrlCWhileALineRunsDropsTheRestOfIt)
{
    Finished run = command::RunOnTerminal({"a = misbehave(8); misbehave(9)", "a"}, {"--dll", FAKE_EXTENDER_PATH});
    EXPECT_EQ(run.nStatus, EXIT_DONE);
    EXPECT_NE(run.sOut.find("tessera> a = misbehave(8); misbehave(9)\n"
                            "interrupted: the rest of the line is dropped\n"
                            "tessera> a\n7\n"),
              std::string::npos)
        << run.sOut;
}

// On a terminal: a prompt, answers after each line, errors that do not end
// the session, lines continued while a bracket is open.
TEST(Modes, PromptsOnATerminal)
{
    Finished run = command::RunOnTerminal({"a = [3, 1,", "2]", "ArraySort(a)", "TesseraVersion(7)", "ArrayToList(a, '+')"});
    EXPECT_EQ(run.nStatus, EXIT_DONE);
    EXPECT_NE(run.sOut.find("Tessera WIL Extender 40000, 10 functions"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("tessera> a = [3, 1,\n   ...> 2]\ntessera> "), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("tessera> ArraySort(a)\n[1, 2, 3]\n"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("tessera> TesseraVersion(7)\nerror (kind -1): 101:  Invalid parameter for ArrayVersion\n"
                            "    TesseraVersion(7)\n    ^\n"),
              std::string::npos)
        << run.sOut;
    EXPECT_NE(run.sOut.find("tessera> ArrayToList(a, '+')\n3+1+2\n"), std::string::npos) << run.sOut;
}

// ---------------------------------------------------------------------------
// Hostile input: whatever a script or an extender holds, the command ends
// with one of its statuses and a short message in which no control byte
// reaches the terminal.

// Standard error of any run stays this short; it holds a message and an
// excerpt of one line, however long the line.
constexpr std::size_t ERR_LIMIT = 1000;

std::string Repeated(const std::string &s, std::size_t n)
{
    std::string sOut;
    for (std::size_t k = 0; k < n; ++k) sOut += s;
    return sOut;
}

struct HostileCase {
    const char *lpszName;
    std::vector<std::string> args;
    std::string sInput;  // the script on standard input, for args {"-"}
    int nStatus;
    std::string sErr;    // a piece of standard error
    std::string sOut = "";
};

std::vector<HostileCase> HostileCases()
{
    const std::string sLongLine = std::string(5000000, 'y') + " $ " + std::string(5000000, 'z');
    return {
        {"TwelveThousandBrackets", {"-"}, Repeated("[", 12000) + "1" + Repeated("]", 12000), EXIT_SCRIPT,
         "stdin:1:6: error: an array has at most 5 dimensions (bracket levels)\n"},
        {"TenThousandCalls", {"-"}, Repeated("TesseraVersion(", 10000) + Repeated(")", 10000), EXIT_SCRIPT,
         "stdin:1:1515: error: calls and brackets nest more than 100 levels deep\n"},
        // A call's arguments start literals of their own, but every level
        // still counts towards the limit.
        {"BracketsInsideCalls", {"-"}, Repeated("[[[[ArrayDuplicate(", 30), EXIT_SCRIPT,
         "error: calls and brackets nest more than 100 levels deep\n"},
        {"NestingAtTheLimit", {"-"}, Repeated("ArrayDuplicate(", 99) + "[1]" + Repeated(")", 99), EXIT_DONE, "",
         "[1]\n"},
        {"NestingPastTheLimit", {"-"}, Repeated("ArrayDuplicate(", 100) + "[1]" + Repeated(")", 100), EXIT_SCRIPT,
         "stdin:1:1501: error: calls and brackets nest more than 100 levels deep\n"},
        // Refused alike by the Win32 command, which cannot open a directory
        // and opens NUL, CON and the like, with any extension, as devices.
        {"DirectoryAsScript", {"."}, "", EXIT_ENVIRONMENT, "tessera: cannot read .: it is a directory\n"},
        {"DeviceAsScript", {"/dev/null"}, "", EXIT_ENVIRONMENT,
         "tessera: cannot read /dev/null: it is a device, not a file\n"},
        {"UnreadableScript", {"/proc/self/mem"}, "", EXIT_ENVIRONMENT,
         "tessera: cannot read /proc/self/mem: Input/output error\n"},
        {"NulInText", {"-"}, std::string("ArrayizeBytes('a\0b')", 20), EXIT_SCRIPT,
         "stdin:1:17: error: a text cannot hold a NUL byte\n"
         "    ArrayizeBytes('a\\0b')\n"
         "                    ^\n"},
        {"NulOutsideText", {"-"}, std::string("1\0", 2), EXIT_SCRIPT,
         "stdin:1:2: error: unexpected character '\\0'\n    1\\0\n     ^\n"},
        {"EscapeInText", {"-"}, "x = '\x1b[31m", EXIT_SCRIPT,
         "stdin:1:5: error: the text is not closed on its line\n    x = '\\x1b[31m\n        ^\n"},
        {"EscapeInValue", {"-"}, "ArraySort([1], '\x1b')", EXIT_SCRIPT,
         "error: ArraySort: argument 2 must be an integer, not the text '\\x1b'\n"},
        // Each escaped byte before the place moves the mark by the width of
        // its escape, a character shown as it is by one column.
        {"DeleteBeforeThePlace", {"-"}, "x = 'a\x7f\x7f' $", EXIT_SCRIPT,
         "stdin:1:11: error: unexpected character '$'\n    x = 'a\\x7f\\x7f' $\n" + std::string(20, ' ') + "^\n"},
        {"ByteOutsideUtf8", {"-"}, "x = '\x9b[2J' $", EXIT_SCRIPT,
         "stdin:1:12: error: unexpected character '$'\n    x = '\\x9b[2J' $\n" + std::string(18, ' ') + "^\n"},
        {"ControlCharacterU009B", {"-"}, "x = '\xc2\x9b' $", EXIT_SCRIPT,
         "stdin:1:10: error: unexpected character '$'\n    x = '\\xc2\\x9b' $\n" + std::string(19, ' ') + "^\n"},
        {"ControlCharacterU009F", {"-"}, "x = '\xc2\x9f' $", EXIT_SCRIPT,
         "stdin:1:10: error: unexpected character '$'\n    x = '\\xc2\\x9f' $\n" + std::string(19, ' ') + "^\n"},
        {"NoBreakSpaceU00A0AsItIs", {"-"}, "x = '\xc2\xa0' $", EXIT_SCRIPT,
         "stdin:1:10: error: unexpected character '$'\n    x = '\xc2\xa0' $\n" + std::string(12, ' ') + "^\n"},
        {"CutSequence", {"-"}, "x = '\xe2\x82' $", EXIT_SCRIPT,
         "stdin:1:10: error: unexpected character '$'\n    x = '\\xe2\\x82' $\n" + std::string(19, ' ') + "^\n"},
        {"OverlongSlash", {"-"}, "x = '\xc0\xaf' $", EXIT_SCRIPT,
         "stdin:1:10: error: unexpected character '$'\n    x = '\\xc0\\xaf' $\n" + std::string(19, ' ') + "^\n"},
        {"Utf8AsItIs", {"-"}, "x = '\xc3\xa9\xe2\x82\xac' \xe2\x86\x92", EXIT_SCRIPT,
         "stdin:1:13: error: unexpected character '\xe2\x86\x92'\n    x = '\xc3\xa9\xe2\x82\xac' \xe2\x86\x92\n" +
             std::string(13, ' ') + "^\n"},
        // Saved by an editor that marks UTF-8: the mark is no part of the
        // script, and columns count from after it.
        {"ByteOrderMark", {"-"}, "\xef\xbb\xbfTesseraVersion(1)\n", EXIT_DONE, "", "10\n"},
        {"ByteOrderMarkBeforeAnError", {"-"}, "\xef\xbb\xbfx = $", EXIT_SCRIPT,
         "stdin:1:5: error: unexpected character '$'\n    x = $\n        ^\n"},
        // Saved as UTF-16, as Windows editors save "Unicode" text, either
        // way round: its byte-order mark is recognised, and the advice given.
        {"Utf16LittleEndian", {"-"}, std::string("\xff\xfe" "1\0", 4), EXIT_ENVIRONMENT,
         "tessera: cannot read stdin: it is saved as UTF-16; save it as UTF-8\n"},
        {"Utf16BigEndian", {"-"}, std::string("\xfe\xff\0" "1", 4), EXIT_ENVIRONMENT,
         "tessera: cannot read stdin: it is saved as UTF-16; save it as UTF-8\n"},
        // The host's text space is bounded, so a fill of 1 MB texts ends in
        // the extender's own message for a refused store, not in exhausted
        // memory.
        {"FillPastTheTextBudget", {"-"}, "x = '" + std::string(1 << 20, 'x') + "'\nArrayResize([1], x, 5000)",
         EXIT_EXTENDER,
         "stdin:2:1: error (kind -3): 2115: Unable to store array value, Error #15 - Error allocating memory for "
         "string.\n    ArrayResize([1], x, 5000)\n    ^\n"},
        {"TenMegabyteLine", {"-"}, sLongLine, EXIT_SCRIPT,
         "stdin:1:5000002: error: unexpected character '$'\n    ..." + std::string(39, 'y') + " $ " +
             std::string(38, 'z') + "...\n       " + std::string(40, ' ') + "^\n"},
        {"LongText", {"-"}, "ArraySort([1], '" + std::string(10000, 'x') + "')", EXIT_SCRIPT,
         "argument 2 must be an integer, not the text '" + std::string(40, 'x') + "...'\n"},
        {"LongName", {"-"}, std::string(100000, 'a'), EXIT_SCRIPT,
         "error: unknown variable '" + std::string(40, 'a') + "...'\n"},
        {"LongNumber", {"-"}, std::string(100000, '9'), EXIT_SCRIPT,
         "error: the integer " + std::string(40, '9') + "... is out of range"},
        {"UnknownArrayHandle", {"--dll", FAKE_EXTENDER_PATH, "-e", "misbehave(5)"}, "", EXIT_EXTENDER,
         "-e:1:1: error: the extender returned array #999999, which the host does not hold\n"},
        {"FreedScriptArray", {"--dll", FAKE_EXTENDER_PATH, "-e", "a = [1]; misbehave(6, a); a"}, "", EXIT_EXTENDER,
         "-e:1:10: error: the extender freed array #1, which the script holds\n"},
        {"LongErrorWithEscape", {"--dll", FAKE_EXTENDER_PATH, "-e", "misbehave(7)"}, "", EXIT_EXTENDER,
         "-e:1:1: error (kind -1): 7: \\x1b[31mredxxx"},
        {"NameLongerThanItsField", {"--dll", FAKE_EXTENDER_BAD_NAME_PATH, "-e", "1"}, "", EXIT_ENVIRONMENT,
         "tessera: " FAKE_EXTENDER_BAD_NAME_PATH
         ": entry 0 of the function table gives 65535 as the length of a name that does not have it\n"},
        {"EndlessTable", {"--dll", FAKE_EXTENDER_ENDLESS_PATH, "-e", "1"}, "", EXIT_ENVIRONMENT,
         "tessera: " FAKE_EXTENDER_ENDLESS_PATH ": the function table does not end\n"},
    };
}

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsWithItsStatusAndAShortPrintableMessage)
{
    Finished run = RunCommand(GetParam().args, GetParam().sInput);
    EXPECT_EQ(run.nStatus, GetParam().nStatus);
    EXPECT_NE(run.sErr.find(GetParam().sErr), std::string::npos) << run.sErr.substr(0, ERR_LIMIT);
    EXPECT_EQ(run.sOut, GetParam().sOut);
    EXPECT_LT(run.sErr.size(), ERR_LIMIT);
    EXPECT_EQ(command::FirstUnsafeByte(run.sErr), std::string::npos) << run.sErr.substr(0, ERR_LIMIT);
    EXPECT_EQ(run.sErr.find("warning"), std::string::npos) << run.sErr;
}

INSTANTIATE_TEST_SUITE_P(Input, Hostile, testing::ValuesIn(HostileCases()),
                         [](const auto &info) { return std::string(info.param.lpszName); });

TEST(Hostile, OutputThatCannotBeWrittenFails)
{
    Finished run = RunCommand({"-e", "1"}, command::Launch{"", "/dev/full", 0, false});
    EXPECT_EQ(run.sErr, "tessera: cannot write the output\n");
    EXPECT_EQ(run.nStatus, EXIT_ENVIRONMENT);
}

// Output piped to a reader that has gone (tessera ... | head -1, once head
// has its line) is output that cannot be written, as under Win32: a
// status and a line, not the end by SIGPIPE.
TEST(Hostile, APipeNoOneReadsIsOutputThatCannotBeWritten)
{
    Launch launch;
    launch.bReaderGone = true;
    Finished run = RunCommand({"-e", "TesseraVersion(); TesseraVersion(1)"}, launch);
    EXPECT_EQ(run.sErr, "tessera: cannot write the output\n");
    EXPECT_EQ(run.nStatus, EXIT_ENVIRONMENT);
}

// A host that runs out of memory while the extender fills a large array:
// neither the script nor the extender is at fault. AddressSanitizer
// reserves more address space than any limit that would show this.
TEST(Hostile, RunningOutOfMemoryIsReportedInOneLine)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a sanitized command cannot run under an address-space limit";
#else
    constexpr std::size_t ADDRESS_SPACE = std::size_t{1} << 30;
    Finished run = RunCommand({"-e", "a = ArrayResize([1], '" + std::string(10000, 'x') + "', 1000000)"},
                              command::Launch{"", "", ADDRESS_SPACE});
    EXPECT_EQ(run.sErr, "tessera: out of memory\n");
    EXPECT_EQ(run.sOut, "");
    EXPECT_EQ(run.nStatus, EXIT_ENVIRONMENT);
#endif
}

}  // namespace
