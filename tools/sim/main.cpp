// tarvik-sim: a Tarvik controller on a pseudo-terminal. See README.md beside this file.

#include "command_line.h"
#include "console.h"
#include "pty_simulator.h"
#include "tarvik_version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Global because a signal handler receives nothing but the signal number.
int g_signalWrite = -1;

extern "C" void onSignal(int)
{
    // Only write() is called here, as it may be used in a signal handler; the byte wakes the poll
    // in main, which does the real stopping.
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(g_signalWrite, &byte, 1);
}

void installSignals(int writeFd)
{
    // Set before any handler is installed, so a signal arriving at once finds the descriptor.
    g_signalWrite = writeFd;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // With SIGPIPE ignored, a write to a closed pipe returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
}

void print(const std::string &text)
{
    if (text.empty())
        return;
    std::fputs(text.c_str(), stdout);
    if (text.back() != '\n')
        std::fputc('\n', stdout);
    // Stdout is fully buffered when it is not a terminal; without the flush a script would wait
    // for the device path.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tarvik::sim;

    CommandLine commandLine;
    try {
        commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarvik-sim: %s\nTry 'tarvik-sim --help'.\n", error.what());
        return 2;
    }
    if (commandLine.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("tarvik-sim %s\n", tarvik::kVersion);
        return 0;
    }
    if (commandLine.quiet)
        commandLine.options.log = [](const std::string &) {};

    int signalPipe[2];
    if (pipe(signalPipe) != 0) {
        std::perror("tarvik-sim: pipe");
        return 1;
    }
    // If the pipe is full the handler's write fails instead of blocking, and the bytes already
    // there are enough to stop the loop.
    fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    installSignals(signalPipe[1]);

    PtySimulator simulator(std::move(commandLine.options));
    try {
        simulator.start();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarvik-sim: %s\n", error.what());
        return 1;
    }
    print(simulator.devicePath());

    Console console(simulator);
    std::string pending;
    // Cleared at end of input, so stdin leaves the poll set; otherwise its hang-up would end every
    // poll at once and the loop would spin.
    bool inputOpen = true;
    while (!console.quitRequested()) {
        pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, inputOpen ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("tarvik-sim: poll");
            break;
        }
        if (fds[0].revents & POLLIN)
            break;
        if (!inputOpen || (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char chunk[512];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            inputOpen = false;
            continue;
        }
        pending.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        // One read may hold several lines or part of one. Complete lines run in order, the rest
        // waits in pending, and lines after a quit are not run.
        while (!console.quitRequested() && (end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // A command that throws costs only its own message; the simulator goes on serving.
            try {
                print(console.execute(line));
            } catch (const std::exception &error) {
                print(std::string("error: ") + error.what());
            }
        }
    }
    simulator.stop();
    return 0;
}
