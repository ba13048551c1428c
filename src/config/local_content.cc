/*
 * Makes the table of local files from byte arrays linked into the program. Each entry joins a
 * path, a view of the compressed bytes and the size after decompression. The views copy nothing
 * and stay valid because the arrays live as long as the program.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "config/config.h"

// Brotli-compressed files of dist/ and their sizes before compression, generated at build time
// (dist/CMakeLists.txt).
extern "C" {
extern const unsigned char zv_dist_index_html[];
extern const std::size_t zv_dist_index_html_size;
extern const std::size_t zv_dist_index_html_decoded_size;
extern const unsigned char zv_dist_fondo_png[];
extern const std::size_t zv_dist_fondo_png_size;
extern const std::size_t zv_dist_fondo_png_decoded_size;
extern const unsigned char zv_dist_logo_svg[];
extern const std::size_t zv_dist_logo_svg_size;
extern const std::size_t zv_dist_logo_svg_decoded_size;
extern const unsigned char zv_dist_favicon_ico[];
extern const std::size_t zv_dist_favicon_ico_size;
extern const std::size_t zv_dist_favicon_ico_decoded_size;
}

namespace zv::config {
namespace {

// The arrays are declared without a length, so sizeof cannot measure them and the size has to come
// from its own symbol.
std::span<const std::uint8_t> bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const std::uint8_t*>(data), size};
}

} // namespace

shell::AssetTable assets() {
    // One view serves two paths below, so the picture is stored once.
    const auto picture = bytes(zv_dist_fondo_png, zv_dist_fondo_png_size);
    return shell::AssetTable{{
        {"/index.html", bytes(zv_dist_index_html, zv_dist_index_html_size),
         zv_dist_index_html_decoded_size},
        {"/fondo.png", picture, zv_dist_fondo_png_decoded_size},
        {"/assets/fondo-BIBXPHQa.png", picture, zv_dist_fondo_png_decoded_size},
        {"/logo.svg", bytes(zv_dist_logo_svg, zv_dist_logo_svg_size),
         zv_dist_logo_svg_decoded_size},
        {"/favicon.ico", bytes(zv_dist_favicon_ico, zv_dist_favicon_ico_size),
         zv_dist_favicon_ico_decoded_size},
    }};
}

shell::CspHashes csp_hashes() {
    // The page is listed with no hashes, under the same key it has in assets().
    return shell::CspHashes{.global = {}, .pages = {{"/index.html", {}}}};
}

} // namespace zv::config
