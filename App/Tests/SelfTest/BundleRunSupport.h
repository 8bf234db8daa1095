// What the runs of the built application share: the user's places and their
// fingerprints, and one run's lines, status and data root.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace orvane::bundlerun {

// A place of the throwaway HOME: the variable's folder, else HOME + fallback.
QString place(const char* variable, const QString& fallback);
// Writes data to path, making its folder (a gtest failure when it cannot).
void write(const QString& path, const QByteArray& data);
bool startsWith(const std::string& line, const std::string& prefix);

struct Fingerprint {
    QByteArray digest;
    qint64 modified = 0;
    bool operator==(const Fingerprint&) const = default;
};
// Every file under the folders, by path, except the self-test roots.
std::map<QString, Fingerprint> fingerprints(const QStringList& folders);

// The lines of one run, its exit status and the data root it worked in.
struct RunOutcome {
    std::vector<std::string> lines;
    int status = -1;
    QString root;
    std::string all() const;
    // The line that begins with prefix; empty when none does.
    std::string find(const std::string& prefix) const;
    // The lines that begin with prefix.
    std::vector<std::string> every(const std::string& prefix) const;
    QByteArray library() const;
};

// Runs command (argv) to its end, reading its stdout line by line (each
// within lineTimeout), and finds the self-test root it made.
RunOutcome run(const std::vector<std::string>& command, std::chrono::seconds lineTimeout);

} // namespace orvane::bundlerun
