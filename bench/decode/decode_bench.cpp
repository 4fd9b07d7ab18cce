// Decoding speed of a long recorded stream of mixed replies, cut into reads the way the window
// reads them (at most 100 bytes, replies split where a slow line would split them).

#include "protocol/reply_decoder.h"
#include "protocol/reply_text.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Read = std::vector<std::uint8_t>;

// About 1 MiB of replies: binary frames, "W" lines, counters, parameter lines and free text,
// some of the lines arriving in two reads.
std::vector<Read> RecordedStream()
{
    std::mt19937 random(12345);
    std::vector<Read> reads;
    std::size_t total = 0;
    while (total < (1u << 20)) {
        Read reply;
        switch (random() % 5) {
        case 0: reply = {'S', '1', '+', static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())}; break;
        case 1: reply = {'W', '-', 0x01, static_cast<std::uint8_t>(random()), 0x40, 13, 10}; break;
        case 2: reply = {'C', 0x01, 0x02, 0x03, 13, 10}; break;
        case 3: reply = {'E', 0x0B, 0xB8, 0x00, 0x05, 0x01, 0xF4, 0x27, 0x10, 13, 10}; break;
        default: reply = {'R', 'e', 'a', 'd', 'y', ' ', 'f', 'o', 'r', ' ', 'w', 'o', 'r', 'k', 13, 10}; break;
        }
        total += reply.size();
        if (reply[0] != 'S' && random() % 3 == 0) {
            const std::size_t cut = 1 + random() % (reply.size() - 1);
            reads.emplace_back(reply.begin(), reply.begin() + static_cast<long>(cut));
            reads.emplace_back(reply.begin() + static_cast<long>(cut), reply.end());
        } else {
            reads.push_back(std::move(reply));
        }
    }
    return reads;
}

void DecodeRecordedStream(benchmark::State &state)
{
    const std::vector<Read> reads = RecordedStream();
    std::size_t bytes = 0;
    for (const Read &read : reads)
        bytes += read.size();

    for (auto _ : state) {
        tarvik::protocol::ReplyDecoder decoder;
        std::size_t shown = 0;
        for (const Read &read : reads) {
            const tarvik::protocol::DecodeResult result = decoder.Feed(read);
            if (result.measurement)
                shown += tarvik::protocol::FormatMeasurement(*result.measurement).size();
        }
        benchmark::DoNotOptimize(shown);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(DecodeRecordedStream)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
