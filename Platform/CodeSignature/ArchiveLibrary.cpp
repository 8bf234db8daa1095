/*
 * Fills a table of libarchive function pointers on first use and hands out the same table from
 * then on. load() keeps the finished table in a static, and opened() builds it by looking up each
 * function by name in the shared object.
 */
#include "Platform/CodeSignature/ArchiveLibrary.h"

#include "Posix/SharedObject.h"

namespace orvane {

namespace {

ArchiveLibrary opened() {
    // Static because the pointers copied into f lead into this library, which must stay loaded
    // after the call returns.
    static const posix::SharedObject library("libarchive.so.13");
    ArchiveLibrary f;
    // The compiler cannot check that a name belongs to its member: a mismatched pair would call a
    // function through the wrong signature. A new member needs its line here, or it stays null.
    library.resolve(f.errorString, "archive_error_string");
    library.resolve(f.entryNew, "archive_entry_new");
    library.resolve(f.entryFree, "archive_entry_free");
    library.resolve(f.entryCopyStat, "archive_entry_copy_stat");
    library.resolve(f.entrySetPathname, "archive_entry_set_pathname");
    library.resolve(f.entrySetSize, "archive_entry_set_size");
    library.resolve(f.entrySetSymlink, "archive_entry_set_symlink");
    library.resolve(f.entryPathnameUtf8, "archive_entry_pathname_utf8");
    library.resolve(f.entryMode, "archive_entry_mode");
    library.resolve(f.entryFiletype, "archive_entry_filetype");
    library.resolve(f.entryHardlink, "archive_entry_hardlink");
    library.resolve(f.entrySymlink, "archive_entry_symlink");
    library.resolve(f.entrySize, "archive_entry_size");
    library.resolve(f.entrySizeIsSet, "archive_entry_size_is_set");
    library.resolve(f.readNew, "archive_read_new");
    library.resolve(f.readFree, "archive_read_free");
    library.resolve(f.readSupportFormatZip, "archive_read_support_format_zip");
    library.resolve(f.readOpenFilename, "archive_read_open_filename");
    library.resolve(f.readNextHeader, "archive_read_next_header");
    library.resolve(f.readDataBlock, "archive_read_data_block");
    library.resolve(f.readDataSkip, "archive_read_data_skip");
    library.resolve(f.writeNew, "archive_write_new");
    library.resolve(f.writeFree, "archive_write_free");
    library.resolve(f.writeSetFormatZip, "archive_write_set_format_zip");
    library.resolve(f.writeOpenFilename, "archive_write_open_filename");
    library.resolve(f.writeHeader, "archive_write_header");
    library.resolve(f.writeData, "archive_write_data");
    library.resolve(f.writeClose, "archive_write_close");
    return f;
}

} // namespace

const ArchiveLibrary& ArchiveLibrary::load() {
    // An exception from opened() leaves the static uninitialised, so the next call tries again.
    static const ArchiveLibrary functions = opened();
    return functions;
}

} // namespace orvane
