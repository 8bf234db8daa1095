#include "UITest/UITourContext.h"

#include "Platform/Async/Clock.h"

namespace orvane {

Clock& TourContext::pauseClock() const {
    return clock ? *clock : Clock::system();
}

void TourContext::print(const QString& text) const {
    const QByteArray line = (QStringLiteral("SELFTEST ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out);
    std::fflush(out);
}

} // namespace orvane
