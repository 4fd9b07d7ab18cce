/*
 * Publishes a link by creating it under a temporary name and renaming it over PATH, and withdraws
 * it by comparing its target first. Failures while publishing throw; withdrawing reports nothing.
 */
#include "device_link.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tarvik::sim {

namespace {

std::string linkTarget(const std::string &path)
{
    std::vector<char> buffer(4096);
    // readlink adds no terminator, so the returned length marks the end.
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace

void publishLink(const std::string &path, const std::string &target)
{
    // lstat looks at the link itself, so one whose device is gone can still be replaced.
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
        throw std::system_error(EEXIST, std::generic_category(), path + " exists and is not a symbolic link");
    // Same directory, because rename cannot cross file systems.
    const std::string temporary = path + ".new" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "symlink " + temporary);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, as unlink may overwrite errno.
        const int error = errno;
        unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "rename to " + path);
    }
}

void withdrawLink(const std::string &path, const std::string &target)
{
    if (linkTarget(path) == target)
        unlink(path.c_str());
}

} // namespace tarvik::sim
