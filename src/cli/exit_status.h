#pragma once
// The exit statuses of tarvik-cli, and the error that ends a command with one of them.

#include <stdexcept>
#include <string>

namespace tarvik::cli {

enum class ExitStatus {
    Success = 0,
    Refused = 1,     // a check refused a value or a reading: nothing was written
    BadUsage = 2,    // the command line (or a file it names) cannot be used as given
    LinkFailure = 3, // the port cannot be opened, the link failed, or the controller stayed silent
    // A calibration was written, its verification failed, and the parameters found before it were
    // written back and read back.
    WrittenRestored = 4,
    // Likewise, but writing back the parameters found before failed: the controller may hold either.
    RestoreFailed = 5,
    // write-parameters or restore wrote its frames, and what the controller reads back differs.
    ReadBackDiffers = 6,
    // The run's record (its JSON and PDF, or the --log) could not be written: the evidence of the
    // job is missing or incomplete, whatever the controller holds.
    RecordFailed = 7,
    Interrupted = 130, // Ctrl+C or SIGTERM, as a shell reports a command ended by SIGINT
    // Standard output cannot be written (its reader left: "| head"), as a shell reports SIGPIPE.
    OutputFailed = 141,
};

// Ends the command: main prints the message on one line and exits with the status.
class CommandFailure : public std::runtime_error {
public:
    CommandFailure(ExitStatus status, const std::string &message)
        : std::runtime_error(message), m_status(status)
    {
    }
    ExitStatus status() const { return m_status; }

private:
    ExitStatus m_status;
};

} // namespace tarvik::cli
