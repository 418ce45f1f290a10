# shellcheck shell=bash
# What the release scripts (package, check-package, check-dll) share: the
# archive's time, the build's version and the system DLLs a program may
# import. Sourced; every value comes in as an argument.
# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The DLLs that come with every Windows, the only ones the extender and the
# command may import: a host cannot be asked to ship any other.
SYSTEM_DLLS=(KERNEL32.DLL USER32.DLL OLEAUT32.DLL SHELL32.DLL MSVCRT.DLL)

# The time every entry of an archive carries: SOURCE_DATE_EPOCH when given,
# else the time of the checkout's commit, so that the archive does not
# depend on when it was made.
#
#   archive_time ROOT
archive_time() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    elif git -C "$1" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$1" log -1 --format=%ct
    else
        fail "$1 is not a git checkout: set SOURCE_DATE_EPOCH to the time the archive's entries should carry"
    fi
}

# The file version a configured build derives from the project's version
# (4.00.00), as the version resource and the archive's name carry it.
#
#   build_file_version BUILD_DIR
build_file_version() {
    local version=""
    if [ -f "$1/CMakeCache.txt" ]; then
        version=$(sed -n 's/^TESSERA_FILE_VERSION:INTERNAL=//p' "$1/CMakeCache.txt")
    fi
    [ -n "$version" ] || fail "the build in $1 gives no file version"
    echo "$version"
}

# The DLLs a PE program imports that are not system DLLs, one a line.
#
#   foreign_imports OBJDUMP_OUTPUT
foreign_imports() {
    local lib
    grep 'DLL Name:' <<<"$1" | awk '{print toupper($3)}' | while read -r lib; do
        [[ " ${SYSTEM_DLLS[*]} " == *" $lib "* ]] || echo "$lib"
    done
}
