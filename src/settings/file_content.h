#pragma once
// Reading a whole file, and replacing one so that a crash, a kill or a full disk leaves either the
// old content or the new one, never a mixture or an empty file. Paths are UTF-8 on Windows and
// plain bytes elsewhere.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::settings {

// Points where tests stand in for a folder that takes no new file or for a failure at the last
// moment. Production code passes none.
struct ReplaceFileHooks {
    // Returns true to act as if the folder refused the temporary file.
    std::function<bool()> refuseTempFile;
    // Runs once the new content is on disk under the temporary name, before it replaces the old
    // file; returning false fails the write there.
    std::function<bool()> beforeRename;
};

// The largest file the programs read. Settings, backups and records are a few kilobytes, and a
// settings file with every value at its longest some hundred; a bigger file is someone's mistake
// or a plant, and reading it whole could exhaust the memory.
inline constexpr std::size_t kMaxReadFileSize = std::size_t{4} << 20;

// Why a file was not read.
enum class ReadProblem { Missing, NotRegular, TooLarge, Unreadable };

// A file's bytes, or why there are none. The open never waits (a named pipe has no writer to
// wait for), and only a regular file of at most the limit is read, so no file can hang or
// exhaust the program.
struct FileRead {
    std::optional<std::string> content;
    ReadProblem problem = ReadProblem::Unreadable; // meaningful only without content
};
FileRead ReadBoundedFile(const std::string &path, std::size_t limit = kMaxReadFileSize);

// "does not exist", "is not a regular file", "is larger than 4 MiB", "cannot be read": the end of
// a sentence that starts with the file's name.
std::string ReadProblemText(ReadProblem problem);

// The file's bytes, or nothing when it is missing, cannot be read, is no regular file (a folder,
// a named pipe, a device) or is larger than kMaxReadFileSize.
std::optional<std::string> ReadFileContent(const std::string &path);

// True when nothing stands at path (as opposed to a file that exists but cannot be read).
bool IsMissingFile(const std::string &path);

// Writes content to a temporary file beside path, syncs it, gives it the old file's permissions
// and renames it over path, then syncs the folder. A regular file at path that may not be written
// (a read-only file) is refused and left alone. Nothing at path is followed: a symbolic link there
// is replaced by the new file, and whatever it pointed to stays untouched, so a link someone
// planted cannot aim the write at another file. When the folder cannot take the temporary file
// (or the rename is refused) but a regular file with no other name stands at path and is
// writable, it is rewritten in place, and put back as it was if that fails. A temporary file that
// was created but could not take the content (a full disk) fails the write without trying in
// place. Returns false when nothing could be written; the old file is then unchanged.
bool ReplaceFileContent(const std::string &path, std::string_view content,
                        const ReplaceFileHooks &hooks = {});

// Creates path and writes content into it, only if nothing stands there yet: no file, no link
// (which is never followed), no named pipe. A file left half written is removed again.
enum class CreateOutcome { Created, Exists, Failed };
CreateOutcome CreateNewFile(const std::string &path, std::string_view content, std::string *error = nullptr);

} // namespace tarvik::settings
