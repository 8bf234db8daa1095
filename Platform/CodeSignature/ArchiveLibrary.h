// libarchive, opened by the first archive read or written rather than when
// the application starts: with the compression and XML libraries it links,
// loading it at exec delays the window, which never needs it. Archives are
// made and expanded only by updates and signing. The functions these call,
// resolved once.
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace orvane {

struct ArchiveLibrary {
    decltype(&::archive_error_string) errorString = nullptr;
    decltype(&::archive_entry_new) entryNew = nullptr;
    decltype(&::archive_entry_free) entryFree = nullptr;
    decltype(&::archive_entry_copy_stat) entryCopyStat = nullptr;
    decltype(&::archive_entry_set_pathname) entrySetPathname = nullptr;
    decltype(&::archive_entry_set_size) entrySetSize = nullptr;
    decltype(&::archive_entry_set_symlink) entrySetSymlink = nullptr;
    decltype(&::archive_entry_pathname_utf8) entryPathnameUtf8 = nullptr;
    decltype(&::archive_entry_mode) entryMode = nullptr;
    decltype(&::archive_entry_filetype) entryFiletype = nullptr;
    decltype(&::archive_entry_hardlink) entryHardlink = nullptr;
    decltype(&::archive_entry_symlink) entrySymlink = nullptr;
    decltype(&::archive_entry_size) entrySize = nullptr;
    decltype(&::archive_entry_size_is_set) entrySizeIsSet = nullptr;
    decltype(&::archive_read_new) readNew = nullptr;
    decltype(&::archive_read_free) readFree = nullptr;
    decltype(&::archive_read_support_format_zip) readSupportFormatZip = nullptr;
    decltype(&::archive_read_open_filename) readOpenFilename = nullptr;
    decltype(&::archive_read_next_header) readNextHeader = nullptr;
    decltype(&::archive_read_data_block) readDataBlock = nullptr;
    decltype(&::archive_read_data_skip) readDataSkip = nullptr;
    decltype(&::archive_write_new) writeNew = nullptr;
    decltype(&::archive_write_free) writeFree = nullptr;
    decltype(&::archive_write_set_format_zip) writeSetFormatZip = nullptr;
    decltype(&::archive_write_open_filename) writeOpenFilename = nullptr;
    decltype(&::archive_write_header) writeHeader = nullptr;
    decltype(&::archive_write_data) writeData = nullptr;
    decltype(&::archive_write_close) writeClose = nullptr;

    // Opened on the first call from any thread (later callers wait for that
    // one). Throws std::runtime_error when libarchive cannot be opened or
    // lacks a function; every later call throws again.
    static const ArchiveLibrary& load();
};

} // namespace orvane
