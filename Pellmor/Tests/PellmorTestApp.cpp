// A tiny application for the end-to-end update test: it checks the feed named
// by ORVANE_UPDATE_FEED, installs what it offers and quits for the swap, and
// appends what it did to the file PELLMOR_TEST_LOG names. Copied into a
// test bundle as bin/orvane.
#include "Pellmor/BundleInfo.h"
#include "Pellmor/UpdateChecker.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Places/Places.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdlib>
#include <unistd.h>

using namespace orvane;
using namespace orvane::pellmor;

namespace {

void log(const QString& line) {
    QFile file(qEnvironmentVariable("PELLMOR_TEST_LOG"));
    if (file.open(QIODevice::Append))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

QCoro::Task<> runUpdate(UpdateChecker& checker) {
    auto checking = checker.check(Date::now());
    co_await checking;
    const QString version = checker.currentVersion();
    if (checker.state().kind != UpdateChecker::State::Kind::available) {
        log(version + QStringLiteral(" up to date"));
        QCoreApplication::exit(0);
        co_return;
    }
    log(version + QStringLiteral(" installing"));
    auto installing = checker.installAvailableUpdate();
    const auto failure = co_await installing;
    log(version + QStringLiteral(" failed: ") +
        (failure ? failure->description().value_or(QStringLiteral("cancelled"))
                 : QStringLiteral("quit refused")));
    QCoreApplication::exit(3);
}

} // namespace

int main(int argc, char** argv) {
    // The bundle is the one this executable lies in.
    ::unsetenv("ORVANE_BUNDLE_DIR");
    QCoreApplication application(argc, argv);
    const QString bundle = Places::bundleRoot();
    const QString version = BundleInfo::shortVersionString(bundle);
    log(version + QStringLiteral(" started"));
    UpdaterConfiguration configuration{
        QStringLiteral("Orvane"),
        QStringLiteral("app.orvane.app"),
        QStringLiteral(ORVANE_SIGNING_TEAM),
        QUrl(qEnvironmentVariable("ORVANE_UPDATE_FEED")),
        86400,
        SwapStrategy::helper(QStringLiteral("libexec/orvane-update-swap"), {}),
        {QStringLiteral("bin/orvane"), QStringLiteral("Resources/engine/python/bin/python3"),
         QStringLiteral("Resources/engine/orvane-jsc"),
         QStringLiteral("libexec/TrelixService/Cinderjob"),
         QStringLiteral("libexec/orvane-update-swap")},
        &Defaults::standard(),
        QStringLiteral("Pellmor.automaticChecks"),
        QStringLiteral("Pellmor.lastCheck")};
    UpdateChecker checker(configuration, version, SystemVersion::current());
    std::optional<QCoro::Task<>> running;
    QTimer::singleShot(0, &application, [&] { running.emplace(runUpdate(checker)); });
    const int status = application.exec();
    // The test reads the defaults as soon as this line is there: what this
    // run changed in them is on disk first.
    Defaults::standard().waitForWrites();
    log(version + QStringLiteral(" ended"));
    return status;
}
