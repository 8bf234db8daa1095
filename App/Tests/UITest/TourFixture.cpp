#include "TourFixture.h"

#include "Shell/MainWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace orvane::testing {

void TourFixture::SetUp() {
    ShellFixture::SetUp();
    ASSERT_TRUE(folder.isValid());
    environment[QStringLiteral("ORVANE_TOUR_DIR")] = folder.path();
    out = std::tmpfile();
    ASSERT_NE(out, nullptr);
}

void TourFixture::TearDown() {
    ShellFixture::TearDown();
    if (out)
        std::fclose(out);
}

void TourFixture::showMainWindow(QSize size) {
    makeApp().showMainWindow();
    window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->resize(size);
    settle();
}

TourContext TourFixture::context() {
    TourContext tour;
    tour.arguments = {QStringLiteral("/bundle/bin/orvane"), QStringLiteral("--uitour"),
                      QStringLiteral("jNQXAC9IVRw")};
    tour.environment = [this](const QString& name) -> std::optional<QString> {
        const auto found = environment.find(name);
        if (found == environment.end())
            return std::nullopt;
        return found->second;
    };
    tour.clock = &clock;
    tour.defaults = defaults.get();
    tour.out = out;
    tour.exit = [](int) {
    };
    return tour;
}

bool TourFixture::drive(QCoro::Task<> task, std::chrono::seconds limit, bool realTime) {
    bool done = false;
    auto watch = [](QCoro::Task<> inner, bool* finished) -> QCoro::Task<> {
        co_await std::move(inner);
        *finished = true;
    };
    auto watching = watch(std::move(task), &done);
    settle(0);
    // Virtual time runs far ahead of real time, but the tour also awaits
    // real work (the engine's answers); on a busy machine that work may
    // still be under way when the virtual limit is reached, so the clock
    // goes on for a while in real time before the task counts as stuck.
    QElapsedTimer real;
    real.start();
    constexpr qint64 realGraceMs = 120000;
    std::chrono::milliseconds passed{0};
    while (!done && (passed < limit || real.elapsed() < realGraceMs)) {
        advance(std::chrono::milliseconds(100));
        if (realTime || passed >= limit)
            settle(realTime ? 100 : 10);
        passed += std::chrono::milliseconds(100);
    }
    return done;
}

QStringList TourFixture::lines() const {
    std::fflush(out);
    std::rewind(out);
    QByteArray all;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out))
        all.append(buffer, static_cast<qsizetype>(n));
    std::fseek(out, 0, SEEK_END);
    QStringList result;
    for (const QString& line : QString::fromUtf8(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        result << (line.startsWith(QLatin1String("SELFTEST ")) ? line.mid(9) : line);
    return result;
}

} // namespace orvane::testing
