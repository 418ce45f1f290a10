# shellcheck shell=bash
# The Debian packages a script needs, shared by the scripts that build: as
# root what is missing is installed, otherwise it is named with the one
# command that installs it. Sourced; the packages are the arguments of
# ensure_packages, which returns non-zero when they cannot be had, and the
# caller decides how it ends.
# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# apt's output, kept in the source tree's build folder.
APT_LOG="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/apt.log"

# The packages of the list that are not installed, one a line.
missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
            echo "$package"
    done
}

# Whether dpkg must first learn the i386 architecture to install these.
needs_i386() {
    [[ "$*" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386
}

# The one command line that installs the given packages for a user with sudo.
install_command() {
    local prefix=""
    needs_i386 "$@" && prefix="sudo dpkg --add-architecture i386 && "
    echo "${prefix}sudo apt-get update && sudo apt-get install --no-install-recommends $*"
}

# Installs what is missing of the given packages as root, or names it and
# the command that installs it; returns non-zero when anything is still
# missing. apt's output goes to APT_LOG, so that a failure in it is told in
# one line, an archive out of reach included.
#
#   ensure_packages PACKAGE...
ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "$SCRIPT_NAME: missing packages: ${missing[*]}" >&2
        echo "$SCRIPT_NAME: install them with: $(install_command "${missing[@]}")" >&2
        return 1
    fi
    echo "$SCRIPT_NAME: installing ${missing[*]}" >&2
    mkdir -p "$(dirname "$APT_LOG")"
    if needs_i386 "${missing[@]}"; then
        dpkg --add-architecture i386
    fi
    # Without --error-on=any an archive that cannot be reached is only a warning.
    if ! apt-get update --error-on=any >"$APT_LOG" 2>&1; then
        echo "$SCRIPT_NAME: the package archive cannot be reached (apt-get update failed, see $APT_LOG); missing: ${missing[*]}" >&2
        return 1
    fi
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >>"$APT_LOG" 2>&1; then
        echo "$SCRIPT_NAME: apt-get could not install ${missing[*]} (see $APT_LOG)" >&2
        return 1
    fi
}
