// The installer-type marker: the MSI package is what ships this executable. Tools (and the
// bundle-type query) find it in the .pkgbndl section.
#include "shell/package_marker.h"

extern "C" {
// Not const: a const object would land in a read-only section. The link keeps it with
// -Wl,-u,zv_pkg_marker even though nothing refers to it.
__attribute__((section(".pkgbndl"), used)) shell::PackageMarker zv_pkg_marker = {"MSI", 3};
}
