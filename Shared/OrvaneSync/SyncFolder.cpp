#include "SyncFolder.h"

#include "Platform/Core/FileNameCharacters.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace orvane::sync {

namespace {

namespace fs = std::filesystem;

// The whole file name, id and extension included, fits the 255-byte limit of
// common file systems with room for the temporary names made beside it.
constexpr int maxNameBytes = 240;
constexpr int maxTitleCharacters = 100;

fs::path member(const fs::path& folder, std::string_view name, std::string_view suffix) {
    if (!isPlainName(name))
        throw std::invalid_argument("not a plain file name: \"" + std::string(name) + "\"");
    return folder / (std::string(name) + std::string(suffix));
}

bool isTrimmed(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// The longest prefix of at most maxCharacters grapheme clusters that fits
// maxBytes of UTF-8.
icu::UnicodeString prefix(const icu::UnicodeString& text, int maxCharacters, int maxBytes) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters)
        throw std::runtime_error("ICU has no character break rules");
    characters->setText(text);
    int32_t kept = 0;
    int bytes = 0;
    int count = 0;
    for (int32_t boundary = characters->next();
         boundary != icu::BreakIterator::DONE && count < maxCharacters;
         boundary = characters->next(), ++count) {
        int clusterBytes = 0;
        for (int32_t at = kept; at < boundary; at = text.moveIndex32(at, 1))
            clusterBytes += U8_LENGTH(text.char32At(at));
        if (bytes + clusterBytes > maxBytes)
            break;
        bytes += clusterBytes;
        kept = boundary;
    }
    return icu::UnicodeString(text, 0, kept);
}

} // namespace

namespace {

// The records at the root are reached like those in the areas, through a
// folder that is no link (CoordinatedFolder). The root is the user's choice,
// never something a synced device can plant, so a root that is a link (a
// synced folder kept on another disk) is taken as the folder it leads to.
fs::path resolvedRoot(const fs::path& root) {
    std::error_code error;
    if (fs::is_symlink(root, error))
        if (fs::path target = fs::canonical(root, error); !error)
            return target;
    return root;
}

} // namespace

SyncFolder SyncFolder::macDefault(const fs::path& home, const fs::path& chosen) {
    fs::path root;
    if (const char* overridden = std::getenv(overrideVariable)) {
        // Set but empty names no folder, not the current one.
        if (*overridden == '\0')
            return SyncFolder();
        root = fs::absolute(fs::path(overridden));
    } else if (!chosen.empty() && chosen.is_absolute()) {
        root = chosen;
    } else {
        root = home / "Library" / "Mobile Documents" / macContainerName / "Documents";
    }
    return SyncFolder(resolvedRoot(root) / "");
}

fs::path SyncFolder::video(std::string_view file) const {
    return member(videos(), file, "");
}
fs::path SyncFolder::metaFile(std::string_view id) const {
    return member(meta(), id, ".json");
}
fs::path SyncFolder::thumbnail(std::string_view id) const {
    return member(meta(), id, ".jpg");
}
fs::path SyncFolder::positionsFile(std::string_view device) const {
    return member(positions(), device, ".json");
}
fs::path SyncFolder::deviceFile(std::string_view device) const {
    return member(devices(), device, ".json");
}
fs::path SyncFolder::requestFile(const Uuid& id) const {
    return requests() / (id.text() + ".json");
}
fs::path SyncFolder::statusFile(const Uuid& id) const {
    return status() / (id.text() + ".json");
}

namespace {

// mkdir -p with mode 0700; an existing directory (or link to one) is fine.
void makeDirectory(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0)
        return;
    int error = errno;
    if (error == ENOENT && path.has_parent_path() && path.parent_path() != path) {
        makeDirectory(path.parent_path());
        if (::mkdir(path.c_str(), 0700) == 0)
            return;
        error = errno;
    }
    struct stat info {};
    if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return;
    if (error == EEXIST)
        error = ENOTDIR;
    throw fs::filesystem_error("cannot create the folder", path,
                               std::error_code(error, std::generic_category()));
}

} // namespace

void SyncFolder::create() const {
    if (isNone())
        throw std::invalid_argument("there is no sync folder");
    for (const fs::path& area : {videos(), meta(), positions(), devices(), requests(), status()})
        makeDirectory(area);
}

bool SyncFolder::exists() const {
    struct stat info {};
    return !isNone() && ::stat(root_.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string SyncFolder::filename(std::string_view title, std::string_view id) {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(title.data(), static_cast<int32_t>(title.size())));
    icu::UnicodeString cleaned;
    for (int32_t at = 0; at < source.length(); at = source.moveIndex32(at, 1)) {
        const UChar32 c = source.char32At(at);
        // The download names' rule: no hidden or look-alike names.
        cleaned.append(becomesBlankInFileName(static_cast<char32_t>(c)) ? UChar32(' ') : c);
    }
    int32_t begin = 0;
    int32_t end = cleaned.length();
    // Leading dots too: a name that begins with one is hidden, and sync
    // services skip hidden files.
    while (begin < end && (isTrimmed(cleaned.char32At(begin)) || cleaned.char32At(begin) == '.'))
        begin = cleaned.moveIndex32(begin, 1);
    while (end > begin && isTrimmed(cleaned.char32At(cleaned.moveIndex32(end, -1))))
        end = cleaned.moveIndex32(end, -1);
    const icu::UnicodeString trimmed(cleaned, begin, end - begin);

    const std::string suffix = " [" + std::string(id) + "].mp4";
    const int room = std::max(0, maxNameBytes - static_cast<int>(suffix.size()));
    std::string name;
    prefix(trimmed, maxTitleCharacters, room).toUTF8String(name);
    return name + suffix;
}

} // namespace orvane::sync
