// The installer-type marker: the packager leaves one in the executable's `.pkgbndl` section to
// say which kind of package it was built into; the shell's bundle-type query decodes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace shell {

// The section's layout: the text's address, then its length in bytes.
struct PackageMarker {
    const char* text;
    std::uint64_t length;
};

static_assert(sizeof(PackageMarker) == 16);
static_assert(offsetof(PackageMarker, length) == 8);

} // namespace shell
