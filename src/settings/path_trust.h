#pragma once
// Whether a program running as root may read or write a file at a path: as sudoedit and ssh's
// StrictModes judge it, no one but root may be able to change what the path leads to.

#include "protocol/core_error.h"

#include <optional>
#include <string>

namespace tarvik::settings {

// Nothing when the path is safe for the user with this id, or why it is not, as the end of a
// sentence naming the path ("passes through /tmp/x, a symbolic link owned by user 1001"). Only
// root (0) is judged; every other user gets nothing, since no one else's files are at stake. For
// root, every folder from "/" down to the file's, every symbolic link on the way (followed) and
// the file itself, where it exists, must belong to root; no folder may be writable by its group
// or by others unless it has the sticky bit, as /tmp has (there a new
// name is taken with exclusive creation, and no one may remove or rename root's file); and the
// file may be writable by no one else and have no second name (a hard link). A name that does
// not exist yet is judged by the folder it would be made in.
std::optional<std::string> UntrustedPathReason(const std::string &path, unsigned userId);

// "Not using <path> while running as root: it <reason>."
class UntrustedPathError : public protocol::CoreError {
public:
    UntrustedPathError(const std::string &path, const std::string &reason);
};

// Throws UntrustedPathError when UntrustedPathReason finds a reason.
void RequireTrustedPath(const std::string &path, unsigned userId);

// The effective user id of this process on POSIX systems; on Windows 1, which is not judged.
unsigned EffectiveUserId();

} // namespace tarvik::settings
