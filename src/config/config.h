// The application's compiled-in configuration: identity, the main window, security section,
// permission set, local content and packaging values.
#pragma once

#include <string_view>

#include "shell/context.h"

namespace zv::config {

inline constexpr std::string_view kProductName = "Zorvenda Restaurant";
inline constexpr std::string_view kVersion = "2.9.0";
inline constexpr std::string_view kIdentifier = "com.zorvenda.zorvendarestaurant";
inline constexpr std::string_view kMainLabel = "main";

// The values assembly starts from; tests swap the home URL to reach the failure path.
struct Inputs {
    std::string_view home_url;
};

Inputs compiled_inputs();

shell::PackageInfo package_info();
shell::DirectiveMap content_security_policy();
shell::Texts texts();

// The parts below live in files of their own.
shell::Acl acl();
shell::AssetTable assets();
shell::CspHashes csp_hashes();
shell::Icon default_window_icon();

// Builds the whole context. Fails when the home URL does not parse as an absolute URL.
shell::Result<shell::Context> assemble(const Inputs& inputs);

} // namespace zv::config
