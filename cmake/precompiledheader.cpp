// The object the shared precompiled header is made for (cmake/precompiledheader.cmake).
