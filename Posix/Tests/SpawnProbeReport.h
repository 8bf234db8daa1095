// Reading what the spawn probe reports about the descriptors it was given:
// one line per descriptor, its number, a blank, then its file's content or
// the target of its /proc link.
#pragma once

#include <map>
#include <sstream>
#include <string>

namespace orvane::posix::testing {

inline std::map<int, std::string> descriptorsOf(const std::string& report) {
    std::map<int, std::string> descriptors;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        const auto space = line.find(' ');
        descriptors[std::stoi(line.substr(0, space))] = line.substr(space + 1);
    }
    return descriptors;
}

} // namespace orvane::posix::testing
