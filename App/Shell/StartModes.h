// The start modes the application may run when its main window first comes
// on screen: the screenshot tour, the UI test, the self-test, or opening a
// link given on the command line. The requests are read from a copy of the
// command line and the environment (pure); the runners of the test modes
// are registered by the subsystems that own them.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

namespace orvane {

class PlayerModel;

// The process's arguments, the executable's path first, copied before the
// application object exists (it removes the options it understands).
struct LaunchArguments {
    QStringList all;
    static LaunchArguments copy(int argc, const char* const* argv);
};

// Looks an environment variable up; none when unset.
using EnvironmentLookup = std::function<std::optional<QString>(const QString& name)>;
EnvironmentLookup processEnvironment();

enum class StartMode { uiTour, uiTest, selfTest, link };

struct StartRequest {
    StartMode mode;
    QString argument;
    bool operator==(const StartRequest&) const = default;
};

namespace startRequests {

// The first argument (after the executable's path) that neither begins
// with "-" nor follows a single-dash option, which takes it as its value.
std::optional<QString> linkArgument(const QStringList& arguments);
// The argument after the first "--selftest"; none when missing or last.
std::optional<QString> selfTestURL(const QStringList& arguments);
// The argument after the first "--uitest"; none when missing or last.
std::optional<QString> uiTest(const QStringList& arguments);
// ORVANE_TOUR_DIR when "--uitour" is among the arguments.
std::optional<QString> uiTourDir(const QStringList& arguments, const EnvironmentLookup& env);
// The first mode that applies, in the order tour, UI test, self-test, link.
// The tour tours the last argument.
std::optional<StartRequest> first(const QStringList& arguments, const EnvironmentLookup& env);
// Whether that first mode is one of the test modes (tour, UI test, self-test).
bool isTestMode(const QStringList& arguments, const EnvironmentLookup& env);

} // namespace startRequests

// The runners of the test modes. A runner drives the model and ends the
// process itself with its exit status.
class StartModeRunners {
public:
    using Runner = std::function<QCoro::Task<>(PlayerModel& model, QString argument)>;
    // How a mode without a runner ends the process; std::exit by default.
    using Exit = std::function<void(int status)>;

    void add(StartMode mode, Runner runner);
    bool has(StartMode mode) const;

    // Starts request's mode on the event loop (never inline): a link is
    // opened by the model; a test mode by its runner; a test mode nobody
    // registered writes a line on standard error and exits with status 1.
    void start(const StartRequest& request, PlayerModel& model, Exit exit = {}) const;

    static QString modeName(StartMode mode);

private:
    std::map<StartMode, Runner> runners_;
};

} // namespace orvane
