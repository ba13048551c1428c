/*
 * Decompresses one whole brotli stream held in memory, under a hard limit on the output size. A
 * single loop feeds the decoder, counts what it has written and either returns, fails or enlarges
 * the buffer. The buffer is one byte larger than the size allowed or recorded, so an oversized
 * stream shows itself by filling that byte. Errors return no partial output.
 */
#include "core/brotli.h"

#include <algorithm>
#include <brotli/decode.h>
#include <cstdint>
#include <memory>
#include <string>

namespace shell::core {
namespace {

// Lets the unique_ptr release the decoder on every return path of brotli_decode.
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// The first buffer when the decoded size is not known.
constexpr std::size_t kFirstStep = std::size_t{64} * 1024;

} // namespace

Result<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> input,
                                                std::size_t max_output, std::size_t known_size) {
    const auto too_large = [&] {
        return make_error("brotli",
                          "decoded data exceeds " + std::to_string(max_output) + " bytes");
    };
    // Checked before anything is allocated, so a recorded size above the limit never reserves
    // memory.
    if (known_size > max_output) return too_large();
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return make_error("brotli", "cannot create a brotli decoder");

    // Room for one byte more than allowed (or recorded): a stream that goes past it stops
    // there with a size that says so, rather than asking for more room.
    const std::size_t limit = std::min(max_output, SIZE_MAX - 1) + 1;
    // A known size of 100 gives 101 bytes. Otherwise the buffer starts at 64 KiB, or at the limit
    // if that is smaller. The limit is capped before its one is added, so a max_output of SIZE_MAX
    // does not wrap to 0.
    std::vector<std::uint8_t> out(known_size ? known_size + 1 : std::min(kFirstStep, limit));
    std::size_t total = 0;
    const std::uint8_t* next_in = input.data();
    std::size_t available_in = input.size();
    for (;;) {
        // Worked out afresh on each pass, because resize may have moved the buffer. The input
        // pointer and count carry over, as the decoder advances them itself.
        std::uint8_t* next_out = out.data() + total;
        std::size_t available_out = out.size() - total;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        total = out.size() - available_out;
        // Comes before the result is examined, so a stream that finishes with exactly one byte too
        // many is refused as well.
        if (total > max_output) return too_large();

        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (available_in != 0)
                return make_error("brotli", "data after the end of the brotli stream");
            if (known_size && total != known_size)
                return make_error("brotli", "decodes to " + std::to_string(total) +
                                                " bytes, not the recorded " +
                                                std::to_string(known_size));
            // Drops the unused tail, including the spare byte.
            out.resize(total);
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            if (known_size)
                return make_error("brotli", "decodes to more than the recorded " +
                                                std::to_string(known_size) + " bytes");
            // Doubling: the copies of a growing buffer add up to less than its final size.
            out.resize(std::min(limit, out.size() * 2));
            // The loop cannot stall at full size: a buffer filled up to the limit holds max_output
            // + 1 bytes and has already been refused above.
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            // All input was offered at the start, so a decoder that wants more has met a cut-off
            // stream.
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
