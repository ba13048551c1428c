#include "config/config.h"

#include "config/service.h"

namespace zv::config {

Inputs compiled_inputs() { return Inputs{.home_url = kHomeUrl}; }

shell::PackageInfo package_info() {
    // The version parts repeat kVersion, which assemble() puts in the application config: 2, 9 and
    // 0 here match "2.9.0" there. Nothing ties the two together, so change both at once.
    return shell::PackageInfo{
        .name = std::string(kProductName),
        .version = shell::SemVer{.major = 2, .minor = 9, .patch = 0, .pre = "", .build = ""},
        .authors = "Zorvenda",
        .description = "A desktop application",
        .crate_name = "zorvenda_punto_de_venta",
    };
}

shell::DirectiveMap content_security_policy() {
    // Each list holds one string with its sources separated by spaces, not one string per source.
    // Resource kinds with no entry here, such as media, fall back to default-src.
    return shell::DirectiveMap{
        {"connect-src", {"https: wss: ipc: http://ipc.localhost"}},
        {"script-src", {"'self' https: 'unsafe-eval'"}},
        {"default-src", {"'self' https: asset: customprotocol:"}},
        {"font-src", {"'self' https:"}},
        {"img-src", {"'self' https: asset: data: blob:"}},
        {"style-src", {"'self' https: 'unsafe-inline'"}},
    };
}

shell::Texts texts() {
    return shell::Texts{
        .hung_page =
            shell::HungPageTexts{
                .title = "La página no responde",
                .text = "La página no contesta. Si espera, puede que termine lo que está "
                        "haciendo; si vuelve al inicio, se pierde lo que no se haya guardado en "
                        "ella.",
                .wait = "Esperar",
                .go_home = "Volver al inicio",
            },
    };
}

namespace {

shell::WindowConfig main_window(const shell::Url& home, std::string_view home_text) {
    shell::WindowConfig w;
    w.label = std::string(kMainLabel);
    w.create = true;
    // The text and the parsed form must describe the same address; assemble() takes both from one
    // input.
    w.url = shell::WindowUrl{
        .kind = shell::WindowUrl::Kind::external, .text = std::string(home_text), .parsed = home};
    w.drag_drop_enabled = true;
    w.center = false;
    w.width = 800;
    w.height = 600;
    w.resizable = true;
    w.maximizable = true;
    w.minimizable = true;
    w.closable = true;
    w.title = std::string(kProductName);
    w.fullscreen = false;
    w.focus = true;
    w.focusable = true;
    w.transparent = false;
    w.maximized = true;
    w.visible = true;
    w.decorations = true;
    w.always_on_bottom = false;
    w.always_on_top = false;
    w.visible_on_all_workspaces = false;
    w.content_protected = false;
    w.skip_taskbar = false;
    w.title_bar_style = shell::TitleBarStyle::visible;
    w.hidden_title = false;
    w.accept_first_mouse = false;
    w.shadow = true;
    w.incognito = false;
    w.zoom_hotkeys_enabled = false;
    w.browser_extensions_enabled = false;
    w.use_https_scheme = false;
    w.devtools = true;
    w.javascript_disabled = false;
    w.allow_link_preview = true;
    w.disable_input_accessory_view = false;
    w.scroll_bar_style = shell::ScrollBarStyle::standard;
    return w;
}

} // namespace

shell::Result<shell::Context> assemble(const Inputs& inputs) {
    auto home = shell::parse_absolute_url(inputs.home_url);
    if (!home) return home.error();

    shell::AppConfig app;
    app.product_name = std::string(kProductName);
    app.version = std::string(kVersion);
    app.identifier = std::string(kIdentifier);
    app.windows.push_back(main_window(*home, inputs.home_url));
    app.with_global_api = true;
    app.security = shell::SecurityConfig{
        .csp = content_security_policy(),
        .dev_csp = std::nullopt,
        .freeze_prototype = false,
        .dangerous_disable_asset_csp_modification = false,
        .asset_protocol = shell::AssetProtocol{.enabled = false, .scope = {}},
        .pattern = shell::ScriptPattern::brownfield,
        .headers = {},
        .capabilities = {},
    };
    app.tray_icon = false;
    app.dev_url = std::string(inputs.home_url);
    app.frontend_dist = "../dist";
    app.bundle = shell::BundleConfig{
        .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                  "icons/icon.ico"},
        .webview_install_mode = shell::WebviewInstallMode::download_bootstrapper,
        .fixed_runtime_path = std::nullopt,
    };
    app.texts = texts();

    return shell::Context{
        .config = std::move(app),
        .package = package_info(),
        .acl = acl(),
        .assets = assets(),
        .csp_hashes = csp_hashes(),
        .default_window_icon = default_window_icon(),
    };
}

} // namespace zv::config
