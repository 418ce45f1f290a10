// The synopsis and the manual page of the command.
#include "usage.h"

namespace tessera {

// A const array at namespace scope is private to its source file unless an extern declaration
// comes first, so the include of usage.h is what lets other files link to this text and to
// szManual. The header leaves the size open: code that sees only the header cannot use sizeof on
// either array and finds the end by the closing NUL. The raw string starts right after its opening
// parenthesis and ends with a line end, so it prints with no blank line before it and needs none
// added. The later lines are indented seven columns, the width of "usage: ", to keep the four
// forms aligned.
const char szUsage[] = R"(usage: tessera [--dll PATH] [--trace] [--show N] -e STATEMENTS
       tessera [--dll PATH] [--trace] [--show N] [--] [FILE | -]
       tessera [--dll PATH] --functions
       tessera --help
)";

// The raw string keeps quotes and backslashes as typed: \0 under OUTPUT is a backslash and a zero,
// not a NUL, so it does not cut the text short for a reader that stops at the first NUL. A closing
// parenthesis followed directly by a double quote would end the literal early; the shell examples
// avoid that pair because their statements close with a single quote. SYNOPSIS repeats the four
// forms of szUsage, so a changed option must be edited in both. The prompt keys and the library
// names also restate what system.h declares for each system, and nothing at compile time ties them
// together.
const char szManual[] = R"(NAME
    tessera - try the Tessera extender's script functions from a shell

SYNOPSIS
    tessera [--dll PATH] [--trace] [--show N] -e STATEMENTS
    tessera [--dll PATH] [--trace] [--show N] [--] [FILE | -]
    tessera [--dll PATH] --functions
    tessera --help

DESCRIPTION
    tessera loads the extender library through its two exports, hosts it
    with the reference host (arrays of one to five dimensions, the array
    services, the result callback), initializes it, learns its script
    functions by enumeration, and runs statements that make arrays, call
    the functions and print their results or error messages.

    The statements come from -e, from FILE, or from standard input (-, or
    no argument when standard input is not a terminal). With no argument on
    a terminal, tessera prompts for statements one line at a time; an error
    there is reported and the session goes on. Ctrl-C drops the line being
    typed, and the lines of a bracket still open; pressed while a line
    runs, it lets the running statement end (a call of the extender is
    never broken off) and drops the rest of the line. The variables stay.
    End the session with Ctrl-D (Ctrl-Z, Enter in a Windows console), or
    with a line that holds only that key, which is what a wine console
    needs: Ctrl-D, Enter there. A leading UTF-8 byte-order mark of a
    script is skipped; a script saved as UTF-16 is refused, with the
    advice to save it as UTF-8. A directory or a device named as FILE (/dev/null;
    on Windows NUL, CON and the like, with any extension: nul.tsr) is
    refused, as it is no script.

OPTIONS
    -e STATEMENTS
        Run the statements given, then exit.
    --dll PATH
        Load this extender library instead of the one in the directory of
        the tessera program: libtessera.so, or tessera.dll on Windows.
    --trace
        Before each call, print the call with its arguments as the host
        passes them (forms joined by |, arrays by number); after it, every
        request the extender made of the host (describe, create, get,
        store, clear, free) with the array and the five indices, a status
        other than 0, and a count by kind. Also notes the arrays made from
        literals and freed after a statement. Traces go to standard error.
    --show N
        Show at most N elements of an array result (default 100; 0, or
        any count past the elements of the array, shows all of them).
    --functions
        List the functions the extender enumerated, spelled as a script
        writer spells them, with the names of their arguments, the
        defaults of the optional ones and the function codes, and exit.
        It runs no statements, so it is refused with -e or FILE:
            ArraySort(array [, descending = 0, column = 0, first = 0, last = -1])  code 11
        A function tessera does not know by name shows its enumerated name
        and the declared argument types.
    --help
        Print this text and exit.
    --
        End the options: the next argument is FILE even when it starts
        with '-'.

STATEMENTS
    A statement is `name = expression` or an expression, whose value is
    printed. Statements end at a line end or `;`; inside brackets and
    parentheses line ends do not count, so an array may span lines.
    `#` starts a comment that runs to the end of the line.

    Expressions:
        42  -7          integers, 32-bit signed
        1.5  2e-3       floating values (a fraction or an exponent)
        'abc'  "abc"    texts; the quote is written twice inside: 'it''s'
        name            a variable
        f(arg, ...)     a call of a script function
        [1, 2, 3]       an array; nested brackets make up to five
        [[3, "c"],      dimensions, and every list at a level must have as
         [1, "a"]]      many elements as the first one there

    Calls and brackets nest at most 100 levels deep, and an array literal
    has at most five bracket levels; a text cannot hold a NUL byte, as
    the host's texts end at the first one.

    Names of functions and variables are compared without regard to
    letter case. A variable names an array, it does not copy it: after
    b = a, ArrayClear(b) clears the elements of a as well. An array lives
    in the host while a variable names it; results that no variable takes
    are freed after their statement.

ARGUMENTS
    Before a call, the number of arguments is checked against the counts
    the extender enumerated; a wrong number is reported and the call is not
    made. Each argument is then converted to the type the function declares
    for it, as a host converts, keeping its own form and gaining the
    declared one:
        integer   an integer; or a text of decimal digits with at most a
                  leading '-', nothing else, from -2147483648 to
                  2147483647 ('12', '-3', '007'; not '+1', ' 1', '1 ',
                  '1.0' or ''); not a floating value or an array
        string    a text; an integer gains its decimal text, a floating
                  value its shortest text (5 gives '5', 0.5 gives '0.5');
                  not an array
        array     an array only
        any       any value, passed as it is

OUTPUT
    Integers and floating values print as numbers (a floating value always
    with a fraction or an exponent: 5.0), a text as it is but for its
    control bytes, which show escaped as in messages (below). An array prints
    on one line as nested brackets, its texts quoted as a script writes
    them and elements never stored as <empty>. Past the --show limit each
    open level ends with `... N more`, and a note gives the array's shape
    and how many elements were left out.

    An error prints on standard error with its place: for an error of the
    extender, its kind and its text exactly as the extender gave them,
        -e:1:1: error (kind -1): 101:  Invalid parameter for ArrayVersion
    for an error of the script (syntax, unknown names, arguments)
        -e:1:5: error: unknown function 'ArraySorr'
    each followed by the statement's line with a mark under the place.
    A script stops at its first error. Messages and printed texts never
    pass a control byte to the terminal: NUL, tab, line ends, the other control bytes
    and DEL, the controls U+0080 to U+009F and every byte that is not
    part of valid UTF-8 show as \0, \t, \n, \r and \xHH (the excerpt of
    the line keeps its tabs, so that the mark lines up); other UTF-8
    characters show as they are. They quote at most 40 bytes of a
    name or text, and show at most 40 bytes of the line on either side of
    the place, "..." marking a cut.

EXIT STATUS
    0   every statement ran
    1   the extender answered a call with an error, or broke the host's
        rules for a call (no result or two, an array the host does not
        hold, an array of the script freed)
    2   an error in the script: syntax, an unknown name, arguments, or a
        limit of the language (nesting, bracket levels, a NUL in a text)
    3   neither the script's fault nor the extender's: a wrong command
        line, a script that cannot be read (a directory or a device
        among them), an
        extender library that cannot be loaded, initialized or
        enumerated, output that cannot be written, no memory left, or a
        fault of tessera itself; one line on standard error says which
    tessera returns no other status. A signal ends it as it ends any
    program, except Ctrl-C at the prompt and a closed pipe, which is
    output that cannot be written (status 3).

    The host keeps the texts its arrays hold within a budget, as a
    host's text space is bounded: a store past it is refused with status
    15, which the extender reports as 2115 (exit status 1).

EXAMPLES
    tessera -e 'a = [3, 1, 2]; ArrayToList(ArraySort(a), ",")'
        1,2,3
    tessera -e 'ArraySort([[3, "c"], [1, "a"]])'
        [[1, "a"], [3, "c"]]
    tessera --trace -e 'ArrayDuplicate([[1, 2], [3, 4]])'
        the four gets and four stores of a 2 x 2 copy
    tessera -e 'TesseraVersion(3)'
        -e:1:1: error (kind -1): 101:  Invalid parameter for ArrayVersion
)";

}  // namespace tessera
