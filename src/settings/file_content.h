#pragma once
// Reading a whole file, and replacing one so that a crash, a kill or a full disk leaves either the
// old content or the new one, never a mixture or an empty file. Paths are UTF-8 on Windows and
// plain bytes elsewhere.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

// Points where tests stand in for a folder that takes no new file or for a failure at the last
// moment. Production code passes none.
struct ReplaceFileHooks {
    // Returns true to act as if the folder refused the temporary file.
    std::function<bool()> refuseTempFile;
    // Runs once the new content is on disk under the temporary name, before it replaces the old
    // file; returning false fails the write there.
    std::function<bool()> beforeRename;
};

// The file's bytes, or nothing when it is missing, cannot be read or is no regular file (a folder,
// a named pipe, a device).
std::optional<std::string> ReadFileContent(const std::string &path);

// True when nothing stands at path (as opposed to a file that exists but cannot be read).
bool IsMissingFile(const std::string &path);

// Writes content to a temporary file beside path, syncs it, gives it the old file's permissions
// and renames it over path, then syncs the folder. A file at path that may not be written (a
// read-only file) is refused and left alone. A symbolic link at path is followed, so the file it
// points to is replaced and the link stays. When the folder cannot take the temporary file (or
// the rename is refused) but the file itself is writable, the file is rewritten in place, and put
// back as it was if that fails. A temporary file that was created but could not take the
// content (a full disk) fails the write without trying in place. Returns false when nothing could
// be written; the old file is then unchanged.
bool ReplaceFileContent(const std::string &path, std::string_view content,
                        const ReplaceFileHooks &hooks = {});

} // namespace tarvik
