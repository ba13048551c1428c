// One request at the local content origin, as the protocol handler makes it: table lookup,
// brotli decoding and, for the page, the nonce and policy header. One case per path.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

#include "config/config.h"
#include "core/local_content.h"

namespace {

const shell::Context& app_context() {
    static const shell::Context context = [] {
        auto assembled = zv::config::assemble(zv::config::compiled_inputs());
        if (!assembled) {
            std::fprintf(stderr, "context: %s\n", assembled.error().message.c_str());
            std::exit(1);
        }
        return std::move(*assembled);
    }();
    return context;
}

void serve(benchmark::State& state, const char* path) {
    const auto& context = app_context();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto response = shell::core::serve_local(context, path);
        if (!response) {
            state.SkipWithError(response.error().message.c_str());
            return;
        }
        bytes = response->body.size();
        benchmark::DoNotOptimize(response->body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["body_bytes"] = static_cast<double>(bytes);
    state.SetLabel(path);
}

BENCHMARK_CAPTURE(serve, index_html, "/index.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(serve, fondo_png, "/fondo.png")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(serve, assets_fondo_png, "/assets/fondo-BIBXPHQa.png")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(serve, logo_svg, "/logo.svg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(serve, favicon_ico, "/favicon.ico")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
