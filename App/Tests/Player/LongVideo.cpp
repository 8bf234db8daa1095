/*
 * Runs ffmpeg into a scratch folder, reads the result into a process-wide map and returns
 * references into that map.
 */
#include "LongVideo.h"

#include "ChildProcess.h"
#include "MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <stdexcept>

namespace orvane::testing {

const std::string& longVideoBytes(int seconds) {
    // A std::map leaves its elements in place when it grows, so references handed out earlier stay
    // valid after another length is added.
    static std::map<int, std::string> made;
    if (const auto found = made.find(seconds); found != made.end())
        return found->second;
    QTemporaryDir scratch;
    const std::string out = scratch.filePath(QStringLiteral("cut.mp4")).toStdString();
    const std::string source = fixtures::MediaFixtures::get().path("archive_long").string();
    const fixtures::CommandResult result = fixtures::runCommand(
        {"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i", source, "-c", "copy", "-t",
         std::to_string(seconds), "-movflags", "+faststart", out});
    QFile file(QString::fromStdString(out));
    // An empty file counts as a failure even with exit code 0. Nothing is stored then, so a later
    // call tries again.
    if (result.exitCode != 0 || !file.open(QIODevice::ReadOnly) || file.size() == 0)
        throw std::runtime_error("ffmpeg could not cut the long video: " + result.output);
    const QByteArray bytes = file.readAll();
    return made.emplace(seconds, bytes.toStdString()).first->second;
}

} // namespace orvane::testing
