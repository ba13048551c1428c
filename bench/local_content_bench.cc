// One request at the local content origin, as the protocol handler makes it: table lookup,
// brotli decoding and, for the page, the nonce and policy header. Per path the whole request
// ("serve") and each of its three parts on its own; the label is "<path>|<part>".
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "core/brotli.h"
#include "core/csp.h"
#include "core/local_content.h"
#include "core/random.h"

namespace {

// The context is assembled on the first call and kept in a function-local static, so every
// benchmark shares one object and pointers into it stay valid while the benchmarks run. If
// assembly fails, the process ends with status 1, since there is nothing to measure.
const shell::Context& app_context() {
    static const shell::Context context = [] {
        auto assembled = zv::config::assemble(zv::config::compiled_inputs());
        if (!assembled) {
            std::fprintf(stderr, "context: %s\n", assembled.error().message.c_str());
            std::exit(1);
        }
        // The result is a local about to go out of scope, so its context is moved out rather than
        // copied.
        return std::move(*assembled);
    }();
    return context;
}

// Resolves the request path to a table key, then scans the entries for that key. The pointer
// refers into the shared context and must not be freed; it is null when no entry has the key.
const shell::Asset* asset_for(const char* path) {
    const auto& entries = app_context().assets.entries;
    const std::string key = shell::core::resolve_key(app_context().assets, path);
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const shell::Asset& a) { return a.path == key; });
    return it == entries.end() ? nullptr : &*it;
}

void label(benchmark::State& state, const char* path, const char* part) {
    state.SetLabel(std::string(path) + "|" + part);
}

// Context setup stays outside the timed loop. A failed request marks the run as an error and
// returns before any figures or label are set.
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
        // Keeps the compiler from discarding a body that nothing else reads.
        benchmark::DoNotOptimize(response->body.data());
    }
    // Throughput is the iteration count times the last body's size: 1000 iterations of a 2048-byte
    // body count as 2,048,000 bytes. That works because each iteration asks for the same path.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["body_bytes"] = static_cast<double>(bytes);
    label(state, path, "serve");
}

// Times only the key resolution; the scan that asset_for does afterwards is not part of it.
void lookup(benchmark::State& state, const char* path) {
    for (auto _ : state) {
        auto key = shell::core::resolve_key(app_context().assets, path);
        benchmark::DoNotOptimize(key.data());
    }
    label(state, path, "lookup");
}

void decode(benchmark::State& state, const char* path) {
    const shell::Asset* asset = asset_for(path);
    if (!asset) {
        state.SkipWithError("no asset");
        return;
    }
    // The asset was found before the loop, so only decoding is timed. Passing the recorded size
    // makes brotli_decode use its single-buffer path, unless that size is 0, which it takes as
    // unknown.
    for (auto _ : state) {
        auto body =
            shell::core::brotli_decode(asset->brotli, shell::core::kMaxDecodedBytes, asset->size);
        if (!body) {
            state.SkipWithError(body.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(body->data());
    }
    label(state, path, "decode");
}

// The page's nonces and policy header, on the page as decoded.
void policy(benchmark::State& state, const char* path) {
    const auto& context = app_context();
    const shell::Asset* asset = asset_for(path);
    // Decoded once, ahead of the timing. A missing asset becomes an error result, so the check
    // below returns before asset is dereferenced for its path.
    auto body =
        asset ? shell::core::brotli_decode(asset->brotli)
              : shell::Result<std::vector<std::uint8_t>>(shell::make_error("bench", "no asset"));
    if (!body || !context.config.security.csp) {
        state.SkipWithError("no page or no policy");
        return;
    }
    // This view points into body, which must outlive the loop.
    const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
    // A copy, because the page's own hashes are appended to the global ones. Merging them here
    // keeps that work out of the timing.
    std::vector<shell::CspHash> hashes = context.csp_hashes.global;
    if (auto page = context.csp_hashes.pages.find(std::string(asset->path));
        page != context.csp_hashes.pages.end())
        hashes.insert(hashes.end(), page->second.begin(), page->second.end());
    // prepare_page works on its own copies of the text and policy, so each iteration starts from
    // the same unfilled page.
    for (auto _ : state) {
        auto prepared = shell::core::prepare_page(
            *context.config.security.csp,
            context.config.security.dangerous_disable_asset_csp_modification, hashes, text,
            shell::core::random_u64);
        if (!prepared) {
            state.SkipWithError(prepared.error().message.c_str());
            return;
        }
        auto header = shell::core::serialise_csp(prepared->policy);
        benchmark::DoNotOptimize(header.data());
    }
    label(state, path, "policy");
}

constexpr const char* kPaths[] = {"/index.html", "/fondo.png", "/assets/fondo-BIBXPHQa.png",
                                  "/logo.svg", "/favicon.ico"};

// Initialising this constant runs the registrations before main, so the benchmarks exist when the
// library looks for them. Five paths with three parts each, plus policy for the one .html path,
// make 16 benchmarks, with names such as "serve/index.html".
const bool registered = [] {
    for (const char* path : kPaths) {
        const std::string name(path);
        benchmark::RegisterBenchmark(("serve" + name).c_str(), serve, path)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("lookup" + name).c_str(), lookup, path)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("decode" + name).c_str(), decode, path)
            ->Unit(benchmark::kMicrosecond);
        if (name.ends_with(".html"))
            benchmark::RegisterBenchmark(("policy" + name).c_str(), policy, path)
                ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
