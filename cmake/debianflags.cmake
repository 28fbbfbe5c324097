# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's own build flags (dpkg-buildflags, with every hardening feature on), as Debian builds its
# packages: the stack protector, FORTIFY's checked string and memory calls, format-string errors,
# and relocations read-only and bound at start (RELRO and BIND_NOW). tools/package.sh packs a build
# made with them; lintian and hardening-check look for each in the packaged programs.
#
# The build type still says how far to optimise and whether to keep debug information: its -O and
# -g win over dpkg-buildflags' own (-g -O2). FORTIFY needs an optimising build, so a Debug build
# (the sanitizer build is one) leaves the flags out, and the tests, built at -O0, undefine it.
# -ffile-prefix-map (a reproducible build's, not a hardening flag) is left out too: it rewrites the
# source folder in debug information, which the package does not carry, and would tie every
# compile to its folder, so that ccache could not share one between two clones.

find_program(SPINDECK_DPKG_BUILDFLAGS dpkg-buildflags)
if(SPINDECK_DPKG_BUILDFLAGS AND NOT SPINDECK_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL Debug)
    set(default ON)
else()
    set(default OFF)
endif()
option(SPINDECK_DEBIAN_FLAGS "Build with Debian's hardening flags (dpkg-buildflags, hardening=+all)"
       ${default})

# Sets `out` to dpkg-buildflags' value of `flag`, as a list.
function(spindeck_dpkg_buildflags out flag)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${SPINDECK_DPKG_BUILDFLAGS} --get ${flag}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(value UNIX_COMMAND "${value}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

if(SPINDECK_DEBIAN_FLAGS)
    if(NOT SPINDECK_DPKG_BUILDFLAGS)
        message(FATAL_ERROR "SPINDECK_DEBIAN_FLAGS needs dpkg-buildflags (package dpkg-dev)")
    endif()
    spindeck_dpkg_buildflags(cppflags CPPFLAGS)
    spindeck_dpkg_buildflags(cxxflags CXXFLAGS)
    spindeck_dpkg_buildflags(ldflags LDFLAGS)
    list(FILTER cxxflags EXCLUDE REGEX "^-(g|O.?|ffile-prefix-map=.*)$")
    # Two features newer dpkg-buildflags give on amd64 and Debian 12's does not: stack clash
    # protection, and control-flow protection (the branch targets that CET checks). The latter
    # takes effect only where every object linked is marked for it: Debian 12's C start files are
    # not, nor does gold keep the marks, so hardening-check finds no control-flow integrity here,
    # in any program of Debian 12 (it passes with --nocfprotection).
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
        foreach(flag -fstack-clash-protection -fcf-protection)
            if(NOT flag IN_LIST cxxflags)
                list(APPEND cxxflags ${flag})
            endif()
        endforeach()
    endif()
    add_compile_options(${cppflags} ${cxxflags})
    add_link_options(${ldflags})
    message(STATUS "Debian's build flags: ${cppflags} ${cxxflags}; linking: ${ldflags}")
endif()
