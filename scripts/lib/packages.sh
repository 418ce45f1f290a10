# The Debian packages a script needs, shared by the scripts that build: as
# root what is missing is installed, otherwise it is named with the one
# command that installs it. Sourced; the caller sets PROGRAM, the word its
# messages start with, and EXIT_STATUS, the status it ends with when the
# packages cannot be had. A caller may define missing_advice to add a line
# of its own to the list of missing packages.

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

# Ends the script with its one-line reason.
packages_fail() {
    echo "$PROGRAM: $*" >&2
    exit "$EXIT_STATUS"
}

# Installs what is missing of the given packages as root, or names it and
# stops; apt's output goes to APT_LOG, so that a failure in it is told in
# one line, an archive out of reach included.
ensure_packages() {
    local missing log="${APT_LOG:-build/apt.log}"
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "$PROGRAM: missing packages: ${missing[*]}" >&2
        echo "$PROGRAM: install them with: $(install_command "${missing[@]}")" >&2
        if declare -F missing_advice >/dev/null; then missing_advice >&2; fi
        exit "$EXIT_STATUS"
    fi
    echo "$PROGRAM: installing ${missing[*]}" >&2
    mkdir -p "$(dirname "$log")"
    if needs_i386 "${missing[@]}"; then
        dpkg --add-architecture i386
    fi
    # Without --error-on=any an archive that cannot be reached is only a warning.
    apt-get update --error-on=any >"$log" 2>&1 ||
        packages_fail "the package archive cannot be reached (apt-get update failed, see $log); missing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >>"$log" 2>&1 ||
        packages_fail "apt-get could not install ${missing[*]} (see $log)"
}
