#pragma once
// The symbolic link through which the tool finds the simulator's device (--link PATH). The link is
// replaced atomically, so a reader sees either the old device or the new one, never no link while
// it is being moved.

#include <string>

namespace tarvik::sim {

// Makes PATH a symbolic link to target, replacing an older symbolic link there. Refuses (throws
// std::system_error) to replace anything that is not a symbolic link.
void publishLink(const std::string &path, const std::string &target);

// Removes PATH if it is still a symbolic link to target (someone else's link is left alone).
void withdrawLink(const std::string &path, const std::string &target);

} // namespace tarvik::sim
