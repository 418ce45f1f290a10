// The key columns the benchmarks time, one table of kinds shared by the
// native benchmarks (sort_bench) and the timing of a loaded extender
// library (dll_bench): each kind's name, the sort it is timed with, and
// the keys of its rows.
#pragma once

#include <cstdint>
#include <vector>

#include "refhost/refhost.h"
#include "support/arrangements.h"

namespace columns {

enum class Kind {
    Integer,
    Floating,
    Text,
    TextCaseBlind,
    Prefix,
    PrefixCaseBlind,
    FileName,
    Mixed,
    Blanks,
    NumberTexts,
    Words,
    Quantities,
    Alternating,
    PartNumbersHalf,
    PartNumbersEighth,
    DecimalParts,
};

// Which benchmarks a kind gets: every arrangement, with one and with four
// columns; or random rows of one column only, the case scripts meet most;
// or random rows and the middle-pivot killer of one column up to the
// arrangements' limit, with the plain steps timed beside the sort.
enum class Coverage { Arrangements, RandomOnly, Killer };

// Each column kind once: its name in the benchmarks and the summaries,
// the sort it is timed with, and its coverage.
struct KindInfo {
    Kind kind;
    const char *lpszName;
    LONG bCaseBlind;
    Coverage coverage;
};

extern const KindInfo KINDS[16];

// The kinds timed by locate and list: one of each key class.
extern const Kind SCAN_KINDS[4];

const KindInfo &InfoOf(Kind kind);
inline const char *NameOf(Kind kind) { return InfoOf(kind).lpszName; }
inline LONG CaseBlindOf(Kind kind) { return InfoOf(kind).bCaseBlind; }

// Whether a sort of the kind may compare in a cycle: the kinds that mix
// integers with texts of digits, which only the middle-pivot quicksort sorts.
bool MayCycle(Kind kind);

// The key of a rank in a column of nRows rows: higher ranks sort later in
// the kinds of a total order, and in the part numbers, which order by
// their rank in every pair.
refhost::Value KeyOf(Kind kind, std::uint32_t nRank, DWORD nRows);

// A search that finds nothing reads every row: a value of the kind's class
// that no row holds.
refhost::Value AbsentValue(Kind kind);

// An array of nRows rows whose column 0 holds keys of the kind in the
// arrangement's order; the other columns of a wide row hold an integer,
// a double and a short text.
refhost::ArrayHandle MakeColumnArray(refhost::Host &host, Kind kind, DWORD dwRows, DWORD dwColumns,
                                     arrangements::Arrangement arrangement);

}  // namespace columns
