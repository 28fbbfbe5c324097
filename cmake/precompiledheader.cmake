# SPDX-License-Identifier: GPL-3.0-or-later
# One precompiled header for the whole tree, made once for the code and once for the tests, which
# are built at another -O level: the Qt Core and standard headers that nearly every file includes,
# parsed once instead of in each of some three hundred files. A build is bound by CPU, and these
# headers were a third of a test's compile: the plain build takes 690 s of CPU with it, 1,000
# without.
#
# GCC takes a precompiled header only where the compile flags match and no macro it saw is defined
# otherwise. So it holds no header that looks at a Qt module's macro (QtTest's ask for QT_GUI_LIB,
# QT_WIDGETS_LIB and each test folder's QT_TESTCASE_BUILDDIR), and the targets with Widgets and
# those without share it. Where it does not fit (other -f flags, a macro
# such as QT_NO_KEYWORDS) GCC says so by -Winvalid-pch, an error with SPINDECK_WERROR: such a
# target is named in spindeck_share_precompiled_header's exceptions.
#
# clang-tidy reads the compile commands without it (tools/test.sh), so every file must still
# include what it uses.

option(SPINDECK_PRECOMPILE_HEADERS "Share one precompiled header of Qt Core and the standard library" ON)

# The target whose header the targets of a folder (and of its folders, unless they name another)
# reuse: spindeck_add_precompiled_header sets it.
define_property(DIRECTORY PROPERTY SPINDECK_PRECOMPILED_HEADER INHERITED)

if(SPINDECK_PRECOMPILE_HEADERS)
    # libpulse's pkg-config file still asks for _REENTRANT, which glibc ignores wherever
    # _GNU_SOURCE is defined, as g++ always defines it. Left out, the device shares the header.
    get_target_property(options PkgConfig::PULSE INTERFACE_COMPILE_OPTIONS)
    list(REMOVE_ITEM options -D_REENTRANT)
    set_target_properties(PkgConfig::PULSE PROPERTIES INTERFACE_COMPILE_OPTIONS "${options}")
endif()

# Makes the header as the current folder compiles (its -O level is in the header too) on a target
# `name` of its own, for the targets of this folder and its folders.
function(spindeck_add_precompiled_header name)
    if(NOT SPINDECK_PRECOMPILE_HEADERS)
        return()
    endif()
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiledheader.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Core)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_precompile_headers(${name} PRIVATE
        <QByteArray>
        <QDateTime>
        <QDebug>
        <QDir>
        <QElapsedTimer>
        <QFile>
        <QHash>
        <QJsonArray>
        <QJsonDocument>
        <QJsonObject>
        <QList>
        <QLoggingCategory>
        <QMap>
        <QObject>
        <QPointer>
        <QProcess>
        <QString>
        <QStringList>
        <QTemporaryDir>
        <QTimer>
        <QUrl>
        <QVariant>
        <algorithm>
        <array>
        <atomic>
        <chrono>
        <condition_variable>
        <cstdint>
        <cstring>
        <functional>
        <memory>
        <mutex>
        <optional>
        <span>
        <string>
        <thread>
        <utility>
        <vector>)
    set_property(DIRECTORY PROPERTY SPINDECK_PRECOMPILED_HEADER ${name})
endfunction()

# Sets `result` to whether `target` compiles with Qt Core's usage requirements (its -fPIC among
# them): it links Qt, or a target of ours whose public link does.
function(spindeck_compiles_with_qt target property result)
    get_target_property(libraries ${target} ${property})
    foreach(library IN LISTS libraries)
        if(library MATCHES "^Qt6::")
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
        if(TARGET ${library})
            get_target_property(imported ${library} IMPORTED)
            if(NOT imported)
                spindeck_compiles_with_qt(${library} INTERFACE_LINK_LIBRARIES found)
                if(found)
                    set(${result} TRUE PARENT_SCOPE)
                    return()
                endif()
            endif()
        endif()
    endforeach()
    set(${result} FALSE PARENT_SCOPE)
endfunction()

# Lets every C++ target under `directory` (this one's folders, recursively) that compiles with Qt
# reuse its folder's header, except the targets named after it.
function(spindeck_share_precompiled_header directory)
    if(NOT SPINDECK_PRECOMPILE_HEADERS)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "EXCEPT")
    get_property(host DIRECTORY ${directory} PROPERTY SPINDECK_PRECOMPILED_HEADER)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$"
           OR target IN_LIST ARG_EXCEPT)
            continue()
        endif()
        spindeck_compiles_with_qt(${target} LINK_LIBRARIES withQt)
        if(NOT withQt OR NOT host OR target STREQUAL host)
            continue()
        endif()
        target_precompile_headers(${target} REUSE_FROM ${host})
        # A program's moc output is nearly always included by its own source, which leaves the
        # file moc writes beside empty: loading the header for it costs 0.7 s of CPU, compiling
        # it without 0.03.
        if(type STREQUAL "EXECUTABLE")
            get_target_property(binaryDir ${target} BINARY_DIR)
            set_source_files_properties(${binaryDir}/${target}_autogen/mocs_compilation.cpp
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        spindeck_share_precompiled_header(${subdirectory} EXCEPT ${ARG_EXCEPT})
    endforeach()
endfunction()
