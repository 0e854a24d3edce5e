# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's flags for a package: dpkg-buildflags with every hardening
# feature (stack protector, _FORTIFY_SOURCE, format checks, RELRO with
# immediate binding). CMake reads no CPPFLAGS, so they go with CXXFLAGS.
# Asked in the source folder, so the file-prefix map it adds makes the
# binary's paths relative to it. Without -g: the package is stripped and
# ships no debug symbols, so they would only slow the build.
find_program(KESTRIX_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KESTRIX_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "KESTRIX_DEB_BUILDFLAGS needs dpkg-buildflags (package dpkg-dev)")
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
                ${KESTRIX_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE _kestrix_${kind}
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The two features newer dpkg-buildflags add to hardening=+all (dpkg 1.22:
# "stackclash" and, on amd64 and arm64, "branch"), which hardening-check
# looks for; added here where dpkg-buildflags does not give them yet.
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KESTRIX_HAS${flag}" supported)
    string(FIND " ${_kestrix_CXXFLAGS} " " ${flag}" given)
    if(given EQUAL -1)
        check_cxx_compiler_flag(${flag} ${supported})
        if(${supported})
            string(APPEND _kestrix_CXXFLAGS " ${flag}")
        endif()
    endif()
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${_kestrix_CPPFLAGS} ${_kestrix_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${_kestrix_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${_kestrix_LDFLAGS}")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${_kestrix_LDFLAGS}")
message(STATUS "Debian build flags: ${_kestrix_CPPFLAGS} ${_kestrix_CXXFLAGS} | ${_kestrix_LDFLAGS}")
