// Removes a folder tree however deep it is: every step is relative to an open
// folder descriptor, so no path ever grows towards PATH_MAX, and a link is
// removed as a link, never followed.
#pragma once

#include <string>

namespace orvane::posix {

// Removes name inside the folder parentFd (AT_FDCWD for the current folder)
// with everything under it. True when nothing is left there; a name that is
// already gone counts as removed.
bool removeTreeAt(int parentFd, const std::string& name);

// removeTreeAt for a path.
bool removeTree(const std::string& path);

} // namespace orvane::posix
