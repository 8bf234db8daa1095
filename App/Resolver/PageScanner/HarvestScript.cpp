/*
 * Builds the script that runs in a scanned page and checks what comes back. source fills the
 * template with the watch address and the label limit; links walks the answer, whose contents
 * depend on the page, and converts each usable object to a PageScanner::Link. Labels are cut
 * twice: the script slices them to longestRawText code units, and leftGraphemes then shortens them
 * to 200 visible characters.
 */
#include "Resolver/PageScanner/HarvestScript.h"

#include "Models/VideoSite.h"

#include <QTextBoundaryFinder>
#include <QVariantList>
#include <QVariantMap>

namespace orvane::HarvestScript {

namespace {

constexpr int longestText = 200;
// A character is at most a few code units; a cluster longer than this is
// cut (text of no language needs one).
constexpr int longestCluster = 16;

// %1 is the watch-page address of the main site without the id.
constexpr const char* scriptTemplate = R"JS((function () {
  var found = [];
  function add(url, text, image) {
    if (typeof url !== "string" || url === "") return;
    // Labels are cut long before the page's text could weigh on anything.
    var label = (text == null ? "" : String(text)).slice(0, %2).trim().replace(/\s+/g, " ");
    found.push({ url: url, text: label, image: typeof image === "string" ? image : "" });
  }
  var watch = "%1";
  var selector = "a[href], iframe[src], embed[src], video[src], video source[src], " +
                 "[data-video-id], lite-youtube[videoid]";
  var elements = document.querySelectorAll(selector);
  for (var i = 0; i < elements.length; i++) {
    var element = elements[i];
    var tag = element.tagName.toLowerCase();
    if (tag === "a") {
      var picture = element.querySelector("img");
      add(element.href,
          element.getAttribute("aria-label") || element.title || element.innerText,
          picture ? (picture.currentSrc || picture.src) : "");
    } else if (tag === "iframe" || tag === "embed") {
      add(element.src, element.title, "");
    } else if (tag === "video" || tag === "source") {
      var video = tag === "video" ? element : element.closest("video");
      add(element.src, document.title, video ? video.poster : "");
    } else {
      var id = element.getAttribute("videoid") || element.getAttribute("data-video-id") || "";
      if (/^[A-Za-z0-9_-]{11}$/.test(id))
        add(watch + id, element.getAttribute("playlabel") || element.title, "");
    }
  }
  return found;
})())JS";

// Returns only real strings. QVariant::toString would also turn numbers and booleans into text, so
// the type is tested first.
std::optional<QString> textAt(const QVariantMap& object, const QString& key) {
    const auto value = object.constFind(key);
    if (value == object.constEnd() || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

bool isWebAddress(const std::optional<QString>& text) {
    // The qualified name reaches the QString version. Unqualified, the call would find this
    // overload again, wrap the text in an optional and recurse without end.
    return text && HarvestScript::isWebAddress(*text);
}

} // namespace

bool isWebAddress(const QString& text) {
    return text.startsWith(QLatin1String("http:")) || text.startsWith(QLatin1String("https:"));
}

const QString& source() {
    // Built once and kept until the program ends, so the returned reference stays valid. The first
    // arg fills %1 and the second %2.
    static const QString script =
        QString::fromUtf8(scriptTemplate)
            .arg(QStringLiteral("https://") + VideoSite::webHost + QStringLiteral("/watch?v="))
            .arg(longestRawText);
    return script;
}

std::vector<PageScanner::Link> links(const QVariant& answer) {
    if (answer.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList items = answer.toList();
    // The types are checked in a pass of their own, so a single item that isn't an object gives no
    // links at all rather than some.
    for (const QVariant& item : items)
        if (item.typeId() != QMetaType::QVariantMap)
            return {};

    std::vector<PageScanner::Link> out;
    out.reserve(items.size());
    for (const QVariant& item : items) {
        const QVariantMap object = item.toMap();
        std::optional<QString> url = textAt(object, QStringLiteral("url"));
        if (!isWebAddress(url))
            continue;
        PageScanner::Link link{std::move(*url), std::nullopt, std::nullopt};
        if (const auto text = textAt(object, QStringLiteral("text")); text && !text->isEmpty())
            link.text = leftGraphemes(*text, longestText);
        // A missing image, or one with another scheme such as data:, leaves the field unset and
        // still keeps the link.
        if (auto image = textAt(object, QStringLiteral("image")); isWebAddress(image))
            link.image = std::move(image);
        out.push_back(std::move(link));
    }
    return out;
}

QString leftGraphemes(const QString& text, int limit) {
    if (text.size() <= limit) // a character is at least one code unit
        return text;
    // The finder reads the whole text it is given: of a huge text, only the
    // part that can hold the first `limit` characters.
    const qsizetype reach = qsizetype(limit) * longestCluster;
    const QString head = text.size() > reach ? text.left(reach) : text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    int count = 0;
    qsizetype end = 0;
    while (count < limit) {
        // The finder gives -1 once no boundary is left. For e, a combining accent and x with limit
        // 1, the first boundary is 2, so the accent stays with its letter.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next > head.size())
            break;
        end = next;
        ++count;
    }
    if (end >= text.size())
        return text;
    return text.left(end);
}

} // namespace orvane::HarvestScript
