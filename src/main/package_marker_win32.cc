// The installer-type marker: the MSI package is what ships this executable. Tools (and the
// bundle-type query) find it in the .pkgbndl section.
#include <cstddef>

#include "core/bundle_type.h"

static_assert(sizeof(shell::core::PackageMarker) == 16);
static_assert(offsetof(shell::core::PackageMarker, length) == 8);

extern "C" {
// Not const: a const object would land in a read-only section. The link keeps it with
// -Wl,-u,zv_pkg_marker even though nothing refers to it.
__attribute__((section(".pkgbndl"), used)) shell::core::PackageMarker zv_pkg_marker = {"MSI", 3};
}
