// SPDX-License-Identifier: GPL-3.0-or-later
// The object the shared precompiled header is made for (cmake/precompiledheader.cmake).
