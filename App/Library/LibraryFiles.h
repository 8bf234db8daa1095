// Whole-file reads and atomic writes of the library's JSON files, its folder,
// and the rule that keeps a file which could not be read out of the way of the next
// write instead of overwriting it.
#pragma once

#include "Platform/Core/Date.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace orvane::LibraryFiles {

// The whole file, or none when it does not exist or cannot be read. spare:
// bytes of capacity left free after the content, for a parser that reads
// past the end of its text.
std::optional<QByteArray> read(const QString& path, qsizetype spare = 0);

// Writes data to a temporary file beside path and renames it over path, so a
// reader sees either the old or the new content. False on any failure, which
// leaves the old file in place; why, when given, then says what failed.
bool writeAtomically(const QString& path, QByteArrayView data, QString* why = nullptr);

// The name a file being written carries until it replaces path: hidden,
// beside it, with a random ending. A crash in the moment between its naming
// and the rename leaves one behind; removeLeftovers() clears them.
QString leftoverPrefix(const QString& path);
void removeLeftovers(const QString& path);

// What an errno says, in words for the user ("the disk is full").
QString reasonFor(int error);

// Creates the library folder with its "captions" and "transcripts"
// sub-folders (and so the folder itself, with any missing parents). False
// when the folder is not there afterwards.
bool createFolder(const QString& folder);

// Renames path to "<path>.bad-<yyyyMMdd-HHmmss>" (with "-2", "-3", … when that
// name is taken). Nothing happens when path does not exist. The new name, or
// none when nothing was moved.
std::optional<QString> keepAside(const QString& path, Date now);

// Whether something is at path: a file, a folder or a link, even a broken
// one (which a plain existence check would miss and a write would meet).
bool existsOrIsLink(const QString& path);

} // namespace orvane::LibraryFiles
