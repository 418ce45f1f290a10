// What the command needs from the operating system: its arguments, byte-exact
// standard streams, the extender library beside the program and loading it.
// The rest of the command is the same on Linux and on Win32.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/refhost.h"

namespace tessera {

// The program's arguments as bytes: on Linux as the shell passed them, on
// Win32 converted from the wide command line to UTF-8, so that a script
// given with -e reaches the extender as the same bytes on both systems.
std::vector<std::string> CommandArguments(int argc, char **argv);

// Whether standard input is a terminal, where the command prompts.
bool InputIsTerminal();

// Standard output and error, and standard input unless it is a terminal,
// pass bytes unchanged (no CR added before a line end on Win32), so that
// both builds print exactly the same text for the same script.
void UseBinaryStreams();

// A write to a pipe that no one reads fails as any other write does, so
// that the command reports it and exits 3, instead of the process ending
// on the signal (Win32 has no such signal).
void FailWritesToClosedPipes();

// Whether the UTF-8 path names a directory.
bool IsDirectory(const std::string &sPath);

// Opens the file of the UTF-8 path for reading bytes, as fopen does: on
// Win32 by its wide name, so that any name opens, whatever the code page.
std::FILE *OpenForReading(const std::string &sPath);

// Whether an open script file is a device rather than a file or a pipe.
bool IsDevice(std::FILE *lpFile);

// The keys that end input at the prompt, as the banner names them:
// "Ctrl-D", or "Ctrl-Z, Enter" in a Win32 console, where a wine console
// passes Ctrl-D on as a character instead. A line of CTRL_D or CTRL_Z
// alone ends the prompt too, on both systems.
extern const char szEndOfInput[];
constexpr char CTRL_D = '\x04';
constexpr char CTRL_Z = '\x1a';

// Ctrl-C at the prompt: once caught, it marks the command interrupted
// instead of ending it, and reads and writes go on, so that output is not
// broken off.
void CatchInterrupts();
// Whether Ctrl-C came since the last ClearInterrupt.
bool Interrupted();
void ClearInterrupt();

// What a read at the prompt gave: a line; a Ctrl-C, which dropped what was
// typed of it; a line typed after a Ctrl-C that a console let the read go
// on past (a wine console does), where sFreshPrompt was shown after it; or
// the end of input.
enum class Input { Line, Interrupted, LineAfterInterrupt, End };

// One line from the terminal, without its line end, as UTF-8 on both
// systems; Ctrl-C is caught from here on. A Ctrl-C that came before the
// read counts, so that the caller clears the mark before it shows its
// prompt.
Input ReadTerminalLine(std::string *lpsLine, std::string_view sFreshPrompt);

// The extender library in the program's own directory: libtessera.so
// natively, tessera.dll on Win32; a UTF-8 path.
std::string DefaultLibrary();

// Loads the library and resolves both exports as a host does. On Win32 the
// host may take them by name or by ordinal, so both ways must give the same
// addresses. Throws std::runtime_error when they do not, or when the
// library or an export is missing. The path is UTF-8 on both systems.
refhost::ExtenderModule LoadExtender(const std::string &sPath);

}  // namespace tessera
