// SPDX-License-Identifier: GPL-3.0-or-later
#include "pulselibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace {
// The library's name with its ABI version: the one the headers we were built with describe.
constexpr char LibraryName[] = "libpulse.so.0";
} // namespace

const PulseLibrary *PulseLibrary::open(QString *error)
{
    // Opened by the first caller; every later one, on any thread, gets the same answer.
    static QString failure;
    static const PulseLibrary *const library = load(&failure);
    if (!library && error)
        *error = failure;
    return library;
}

const PulseLibrary &PulseLibrary::get()
{
    const PulseLibrary *library = open(nullptr);
    Q_ASSERT(library);
    return *library;
}

const PulseLibrary *PulseLibrary::load(QString *error)
{
    void *handle = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Only ever one thread here: open() runs this once, as a static's initialiser.
        // NOLINTNEXTLINE(concurrency-mt-unsafe)
        *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    // Kept for good: the library's threads and handles may outlive any one output.
    static PulseLibrary library;
    bool complete = true;
#define SPINDECK_PULSE_RESOLVE(name)                                                               \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, "pa_" #name));           \
    complete = complete && library.name;
    SPINDECK_PULSE_FUNCTIONS(SPINDECK_PULSE_RESOLVE)
#undef SPINDECK_PULSE_RESOLVE
    if (!complete) {
        *error = QStringLiteral("%1 lacks a function the player needs").arg(LibraryName);
        dlclose(handle);
        return nullptr;
    }
    return &library;
}
