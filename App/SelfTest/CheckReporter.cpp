/*
 * Turns check results into lines and keeps the failure count. Check groups report through
 * callback, which leads back into check, so their failures reach the same count that summary
 * reads; summary therefore belongs after the last check. The two static functions only build text,
 * and print does all the writing.
 */
#include "SelfTest/CheckReporter.h"

namespace orvane {

QString CheckReporter::resultLine(const QString& name, bool pass, const QString& detail) {
    QString line = QStringLiteral("SELFTEST ") +
                   (pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")) + QLatin1Char(' ') +
                   name;
    if (!detail.isEmpty())
        line += QStringLiteral(" \u2014 ") + detail;
    return line;
}

QString CheckReporter::summaryLine(int failures) {
    if (failures == 0)
        return QStringLiteral("SELFTEST ALL PASS");
    return QStringLiteral("SELFTEST %1 FAILED").arg(failures);
}

void CheckReporter::check(const QString& name, bool pass, const QString& detail) {
    if (!pass)
        ++failures_;
    print(resultLine(name, pass, detail));
}

SelfTest::Check CheckReporter::callback() {
    return [this](const QString& name, bool pass, const QString& detail) {
        check(name, pass, detail);
    };
}

void CheckReporter::info(const QString& text) const {
    print(QStringLiteral("SELFTEST ") + text);
}

void CheckReporter::summary() const {
    print(summaryLine(failures_));
}

void CheckReporter::print(const QString& line) const {
    // The length comes from the UTF-8 bytes, not from the QString: the dash in a result line is
    // one character but three bytes.
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out_);
    std::fflush(out_);
}

} // namespace orvane
