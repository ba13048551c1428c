#include "core/brotli.h"

#include <brotli/decode.h>
#include <memory>
#include <string>

namespace shell::core {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

} // namespace

Result<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> input,
                                                std::size_t max_output) {
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return make_error("brotli", "cannot create a brotli decoder");

    std::vector<std::uint8_t> out;
    const std::uint8_t* next_in = input.data();
    std::size_t available_in = input.size();
    // Grow the output in steps instead of trusting any size the stream claims.
    std::vector<std::uint8_t> chunk(std::size_t{64} * 1024);
    for (;;) {
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        std::size_t produced = chunk.size() - available_out;
        if (produced > max_output - out.size())
            return make_error("brotli",
                              "decoded data exceeds " + std::to_string(max_output) + " bytes");
        out.insert(out.end(), chunk.data(), chunk.data() + produced);

        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (available_in != 0)
                return make_error("brotli", "data after the end of the brotli stream");
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            return make_error("brotli", "brotli stream is truncated");
        case BROTLI_DECODER_RESULT_ERROR:
        default:
            return make_error(
                "brotli", std::string("corrupt brotli stream: ") +
                              BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
        }
    }
}

} // namespace shell::core
