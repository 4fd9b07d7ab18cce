/*
 * Walks a path from "/" one name at a time and stops at the first folder, link or file that fails
 * its check. The walk holds a queue of names still to resolve and the place reached so far; the
 * names in a link's target join the front of the queue, so they meet the same checks as the rest.
 * RequireTrustedPath turns the resulting reason into an exception, for callers that want to stop
 * rather than collect the message. The Windows branch judges nothing.
 */
#include "settings/path_trust.h"

namespace tarvik::settings {

UntrustedPathError::UntrustedPathError(const std::string &path, const std::string &reason)
    : CoreError("Not using " + path + " while running as root: it " + reason)
{
}

void RequireTrustedPath(const std::string &path, unsigned userId)
{
    if (const auto reason = UntrustedPathReason(path, userId))
        throw UntrustedPathError(path, *reason);
}

} // namespace tarvik::settings

#ifdef _WIN32

namespace tarvik::settings {

std::optional<std::string> UntrustedPathReason(const std::string &, unsigned)
{
    return std::nullopt;
}

unsigned EffectiveUserId()
{
    return 1;
}

} // namespace tarvik::settings

#else

#include <cstdio>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvik::settings {

namespace {

// As the kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinksFollowed = 40;

std::deque<std::string> Components(const std::string &path)
{
    // Empty pieces are dropped, so "/a//b/" gives "a" and "b". The leading slash leaves no trace
    // either, so the caller must settle where the names start.
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

std::string Join(const std::string &folder, const std::string &name)
{
    // The root already ends in a slash; without this case its children would be named "//name".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string &folder)
{
    const auto slash = folder.rfind('/');
    // A slash at position 0 means a folder directly under the root, or the root itself, so ".." at
    // "/" stays there.
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string ModeText(mode_t mode)
{
    // The mask leaves at most four octal digits, which fit with the terminator; a folder such as
    // /tmp typically reads 1777.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Writable by someone but its owner: by its group or by all, as ssh's StrictModes judge it.
bool OthersMayWrite(const struct stat &st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::optional<std::string> FolderReason(const std::string &folder, const struct stat &st)
{
    if (st.st_uid != 0)
        return "is under " + folder + ", a folder owned by user " + std::to_string(st.st_uid);
    // Mode 1777 passes here for its sticky bit, while 0777 and 0775 are refused.
    if (OthersMayWrite(st) && (st.st_mode & S_ISVTX) == 0)
        return "is under " + folder + ", a folder that others may write (mode " + ModeText(st.st_mode) + ")";
    return std::nullopt;
}

// The file itself: root's, and a regular file writable by no one else and with no second name
// elsewhere (a hard link someone made to a file of root's).
std::optional<std::string> FileReason(const struct stat &st)
{
    if (st.st_uid != 0)
        return "is owned by user " + std::to_string(st.st_uid);
    // A device or a pipe is refused by what opens it, with its own words; its mode says nothing.
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    if (OthersMayWrite(st))
        return "may be written by others (mode " + ModeText(st.st_mode) + ")";
    if (st.st_nlink > 1)
        return "has another name elsewhere (a hard link)";
    return std::nullopt;
}

} // namespace

std::optional<std::string> UntrustedPathReason(const std::string &path, unsigned userId)
{
    if (userId != 0 || path.empty())
        return std::nullopt;
    std::string start = path;
    if (path.front() != '/') {
        // A relative path is placed under the current folder, so the folders above that one are
        // judged too.
        std::vector<char> buffer(4096);
        if (::getcwd(buffer.data(), buffer.size()) == nullptr)
            return "cannot be judged: the current folder is unknown";
        start = std::string(buffer.data()) + "/" + path;
    }
    std::deque<std::string> pending = Components(start);
    std::string current = "/";
    struct stat st;
    if (::lstat("/", &st) != 0)
        return std::nullopt;
    // The loop below judges only names under "/", so the root itself has to be judged before it.
    if (auto reason = FolderReason("/", st))
        return reason;
    int linksFollowed = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        if (name == ".")
            continue;
        // Links are expanded before current advances, so current holds none and cutting off its
        // last name gives the real parent, which was judged on the way down.
        if (name == "..") {
            current = Parent(current);
            continue;
        }
        const std::string next = Join(current, name);
        // What does not exist yet will be made in a folder judged already.
        if (::lstat(next.c_str(), &st) != 0)
            return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != 0)
                return "passes through " + next + ", a symbolic link owned by user " + std::to_string(st.st_uid);
            // The count runs over the whole walk, not per name, which ends a cycle of links: the
            // 40th is followed and the 41st refused.
            if (++linksFollowed > kMaxLinksFollowed)
                return "passes through too many symbolic links";
            std::vector<char> target(4096);
            const ssize_t length = ::readlink(next.c_str(), target.data(), target.size() - 1);
            if (length <= 0)
                return "passes through " + next + ", a symbolic link that cannot be read";
            // readlink adds no terminator, so the returned length bounds the text. It is positive
            // here, as front() below needs.
            const std::string to(target.data(), static_cast<std::size_t>(length));
            // A relative target goes on from current, which is still the folder holding the link
            // because it has not been advanced to next.
            if (to.front() == '/')
                current = "/";
            std::deque<std::string> parts = Components(to);
            // The target's names go ahead of those left: for /a/link/c with link leading to x/y,
            // pending becomes x, y, c while current stays /a.
            pending.insert(pending.begin(), parts.begin(), parts.end());
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (auto reason = FolderReason(next, st))
                return reason;
            current = next;
            continue;
        }
        if (auto reason = FileReason(st))
            return reason;
        current = next;
    }
    return std::nullopt;
}

unsigned EffectiveUserId()
{
    return static_cast<unsigned>(::geteuid());
}

} // namespace tarvik::settings

#endif
