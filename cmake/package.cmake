# The Debian package: `cpack -G DEB` in the build folder packs what
# `cmake --install` puts under /usr (the program, its modules, the library
# with its header and build files, the voice, the manual page, the Speech
# Dispatcher module, the Python module), with the copyright file and the
# changelog Debian asks for; dpkg-shlibdeps gives the dependencies.
# docs/packaging.md says how it is built and checked.

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _license)
list(FILTER _license EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: textalk

Files: *
Copyright: 2027 the textalk developers
License: MIT
")
set(_leading TRUE)
foreach(line IN LISTS _license)
  if(line STREQUAL "")
    if(NOT _leading)
      string(APPEND _copyright " .\n")
    endif()
  else()
    set(_leading FALSE)
    string(APPEND _copyright " ${line}\n")
  endif()
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/package/copyright "${_copyright}")

set(TEXTALK_MAINTAINER "the textalk developers <textalk@example.org>" CACHE STRING
    "The Maintainer field of the Debian package")
string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${PROJECT_BINARY_DIR}/package/changelog
"textalk (${PROJECT_VERSION}) unstable; urgency=medium

  * Built from the project's sources by cpack.

 -- ${TEXTALK_MAINTAINER}  ${_date}
")
install(FILES ${PROJECT_BINARY_DIR}/package/copyright ${PROJECT_BINARY_DIR}/package/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME textalk)
set(CPACK_PACKAGE_VENDOR "the textalk developers")
set(CPACK_PACKAGE_CONTACT "${TEXTALK_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "English text to phoneme strings and speech")
set(CPACK_PACKAGE_DESCRIPTION "A rule-based English text-to-speech engine: the program reads
text and says it on the sound device or into a WAV file, or writes its
phonemes (in its own codes, ARPAbet, IPA or X-SAMPA; as text, JSON Lines
or TSV records). Includes the voice, the C library with its header,
pkg-config and CMake files, the Python module and a Speech Dispatcher
output module.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# (the Python module's interpreter)
set(CPACK_DEBIAN_PACKAGE_DEPENDS python3)
# The library's shlibs file, and the ldconfig trigger in place of the
# ldconfig calls cpack would put into the maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The manual page and the changelog compressed as Debian keeps them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-compress.cmake)
include(CPack)
