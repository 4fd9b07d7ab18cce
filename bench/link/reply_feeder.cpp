// reply_feeder: a pseudo-terminal on which a Tarvik controller's poll reply arrives every 333 ms
// without being asked, for a peer program that cannot poll (a general serial terminal) in the
// side-by-side comparison of bench/compare_with_cutecom. The replies are the simulator's own: each
// period the controller model is fed "CS1?" and its answer (the ADC frame of 1000 g with noise of
// +/-50 counts, the poll benchmark's load) is written to the master. Whatever the peer sends is
// read and thrown away.
//
//   reply_feeder            prints the slave's path on the first line, then feeds until killed

#include "controller.h"
#include "protocol/commands.h"
#include "pseudo_terminal.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <span>
#include <unistd.h>

namespace {

constexpr long kPeriodNs = 333'000'000;

void AddPeriod(timespec &at)
{
    at.tv_nsec += kPeriodNs;
    if (at.tv_nsec >= 1'000'000'000) {
        at.tv_nsec -= 1'000'000'000;
        ++at.tv_sec;
    }
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tarvik::sim;
    const std::optional<Mode> mode = parseMode(argc > 1 ? argv[1] : "weight");
    if (argc > 2 || !mode) {
        std::fprintf(stderr, "usage: reply_feeder [weight|adc]\n");
        return 2;
    }
    try {
        PseudoTerminal pty;
        pty.open();
        std::printf("%s\n", pty.slavePath().c_str());
        std::fflush(stdout);

        ControllerSettings settings;
        settings.load = 1000;
        settings.noise = 50;
        settings.mode = *mode;
        Controller controller(settings);
        const auto *poll = reinterpret_cast<const std::uint8_t *>(tarvik::protocol::command::kPoll.data());

        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (true) {
            AddPeriod(next);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            char discarded[256];
            while (read(pty.master(), discarded, sizeof discarded) > 0) {
            }
            for (const ControllerEvent &event :
                 controller.feed(std::span(poll, tarvik::protocol::command::kPoll.size()))) {
                // Nobody on the slave yet, or a full line: this reply is simply lost, as on a wire.
                [[maybe_unused]] const ssize_t written = write(pty.master(), event.reply.data(), event.reply.size());
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "reply_feeder: %s\n", error.what());
        return 1;
    }
}
