// Plain text with its web links made live: our own detector finds http and
// https addresses, "www." hosts and e-mail addresses, and the text is shown
// as escaped rich text, so what a site wrote never renders as markup. A
// clicked link goes to openLink, which lets only web and mail links out.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

namespace orvane {

struct TextLink {
    qsizetype start = 0;  // in UTF-16 code units of the text
    qsizetype length = 0; // the linked characters, trailing punctuation left out
    QUrl url;

    bool operator==(const TextLink&) const = default;
};

// The links in text, in text order, not overlapping.
std::vector<TextLink> detectLinks(const QString& text);

// The text as rich text for a label: escaped, line breaks kept, an anchor on
// every detected link, long runs breakable (BreakableLabel).
QString linkified(const QString& text);

// Only http, https and mailto links may leave the application.
bool isOpenableLink(const QUrl& url);
// Opens an openable link with the desktop's handler; does nothing with any
// other. Returns whether it was handed on.
bool openLink(const QUrl& url);

} // namespace orvane
