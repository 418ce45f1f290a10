// The command's help texts.
#pragma once

namespace tessera {

// The synopsis, shown with a usage error.
extern const char szUsage[];
// The full manual page that --help prints.
extern const char szManual[];

}  // namespace tessera
