# The extender's version comes from the project's: the version resource and
# the release archive's name take the file version from here, written with
# two-digit minor and patch parts (4.0.0 is "4.00.00").
foreach(part MINOR PATCH)
  set(digits ${PROJECT_VERSION_${part}})
  string(LENGTH "${digits}" length)
  if(length LESS 2)
    set(digits "0${digits}")
  endif()
  set(TESSERA_VERSION_${part}_DIGITS ${digits})
endforeach()
set(TESSERA_FILE_VERSION
  "${PROJECT_VERSION_MAJOR}.${TESSERA_VERSION_MINOR_DIGITS}.${TESSERA_VERSION_PATCH_DIGITS}"
  CACHE INTERNAL "The file version of the DLL, as the release archive's name shows it")

# The string table's version text (the number the extender reports, 40000
# for 4.00.00) is a text of res/texts.inc; a build stops when the two differ.
set(version_number "${PROJECT_VERSION_MAJOR}${TESSERA_VERSION_MINOR_DIGITS}${TESSERA_VERSION_PATCH_DIGITS}")
file(STRINGS ${PROJECT_SOURCE_DIR}/res/texts.inc version_line REGEX "STR_VERSION,")
if(NOT version_line MATCHES "\"${version_number}\"")
  message(FATAL_ERROR "res/texts.inc gives the version text ${version_line}; "
    "the project version ${PROJECT_VERSION} makes it \"${version_number}\"")
endif()

configure_file(${PROJECT_SOURCE_DIR}/res/version.h.in ${PROJECT_BINARY_DIR}/res/version.h @ONLY)
