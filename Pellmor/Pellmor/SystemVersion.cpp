/*
 * Reads the system version from the os-release text and holds it as three numbers. current picks
 * the file and fromOsRelease parses it, accepting one to three dot-separated numbers.
 */
#include "SystemVersion.h"

#include <QFile>
#include <QList>

namespace orvane::pellmor {

QString SystemVersion::dottedText() const {
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

std::optional<SystemVersion> SystemVersion::fromOsRelease(const QByteArray& text) {
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("VERSION_ID="))
            continue;
        // sizeof counts the terminating zero, hence the 1 taken off to skip exactly the key and
        // its equals sign.
        QByteArray value = line.mid(int(sizeof "VERSION_ID=") - 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        const QList<QByteArray> parts = value.split('.');
        if (parts.isEmpty() || parts.size() > 3)
            return std::nullopt;
        // Parts not given stay 0: a quoted "12" loses its quotes and becomes 12.0.0, while "12.x",
        // an empty value or four parts give none.
        int numbers[3] = {0, 0, 0};
        for (qsizetype i = 0; i < parts.size(); ++i) {
            bool ok = false;
            numbers[i] = parts[i].toInt(&ok);
            if (!ok || numbers[i] < 0)
                return std::nullopt;
        }
        return SystemVersion{numbers[0], numbers[1], numbers[2]};
    }
    return std::nullopt;
}

std::optional<SystemVersion> SystemVersion::current() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        // The first file that opens decides, even if it yields no version. At most 64 KiB of it is
        // read.
        if (file.open(QIODevice::ReadOnly))
            return fromOsRelease(file.read(64 * 1024));
    }
    return std::nullopt;
}

} // namespace orvane::pellmor
