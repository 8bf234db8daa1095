/*
 * Turns the copied command line and environment into at most one start request, then carries it
 * out. first() asks the readers in a fixed order and keeps the first answer, while isTestMode()
 * repeats that choice and tests only its mode. start() then queues the model's open() or the
 * runner stored by add(), so runners have to be registered before it is called. Searches begin at
 * index 1 because index 0 is the executable's path.
 */
#include "Shell/StartModes.h"

#include "Player/PlayerModel.h"

#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace orvane {
namespace {

bool isOption(const QString& argument) {
    return argument.startsWith(QLatin1Char('-'));
}

// Only the first occurrence counts, and the value is returned unchecked, even when it begins with
// "-". For {app, --uitest, X}, at is 1 and index 2 is within the size of 3, giving X.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& flag) {
    const qsizetype at = arguments.indexOf(flag, 1);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

} // namespace

// Stops at argc or at the first null pointer, whichever comes first.
LaunchArguments LaunchArguments::copy(int argc, const char* const* argv) {
    LaunchArguments out;
    for (int i = 0; i < argc && argv[i]; ++i)
        out.all.append(QString::fromLocal8Bit(argv[i]));
    return out;
}

EnvironmentLookup processEnvironment() {
    // A variable set to an empty string yields an empty value, not none, so it still counts as
    // present.
    return [](const QString& name) -> std::optional<QString> {
        const QByteArray key = name.toLocal8Bit();
        if (!qEnvironmentVariableIsSet(key.constData()))
            return std::nullopt;
        return qEnvironmentVariable(key.constData());
    };
}

namespace startRequests {

std::optional<QString> linkArgument(const QStringList& arguments) {
    if (arguments.size() < 2)
        return std::nullopt;
    if (!isOption(arguments.at(1)))
        return arguments.at(1);
    // Index 1 was tested apart because its predecessor is the executable's path. In {app,
    // -platform, offscreen, X}, "offscreen" is skipped as the option's value, and X is returned
    // because "offscreen" is no option.
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (isOption(argument))
            continue;
        const QString& before = arguments.at(i - 1);
        // A value after a single-dash option belongs to it; after a
        // double-dash option it is the link.
        if (!isOption(before) || before.startsWith(QLatin1String("--")))
            return argument;
    }
    return std::nullopt;
}

std::optional<QString> selfTestURL(const QStringList& arguments) {
    return valueAfter(arguments, QStringLiteral("--selftest"));
}

std::optional<QString> uiTest(const QStringList& arguments) {
    return valueAfter(arguments, QStringLiteral("--uitest"));
}

std::optional<QString> uiTourDir(const QStringList& arguments, const EnvironmentLookup& env) {
    if (arguments.indexOf(QStringLiteral("--uitour"), 1) < 0)
        return std::nullopt;
    return env(QStringLiteral("ORVANE_TOUR_DIR"));
}

// The test modes must come before the link, since linkArgument() would also return the value of
// "--uitest". {app, --selftest, A, --uitest, B} gives the UI test with B. Without its variable,
// "--uitour" selects nothing and the later modes are tried.
std::optional<StartRequest> first(const QStringList& arguments, const EnvironmentLookup& env) {
    if (uiTourDir(arguments, env))
        return StartRequest{StartMode::uiTour, arguments.back()};
    if (const auto link = uiTest(arguments))
        return StartRequest{StartMode::uiTest, *link};
    if (const auto link = selfTestURL(arguments))
        return StartRequest{StartMode::selfTest, *link};
    if (const auto link = linkArgument(arguments))
        return StartRequest{StartMode::link, *link};
    return std::nullopt;
}

bool isTestMode(const QStringList& arguments, const EnvironmentLookup& env) {
    const std::optional<StartRequest> request = first(arguments, env);
    return request && request->mode != StartMode::link;
}

} // namespace startRequests

// A second runner for the same mode replaces the first.
void StartModeRunners::add(StartMode mode, Runner runner) {
    runners_[mode] = std::move(runner);
}

bool StartModeRunners::has(StartMode mode) const {
    return runners_.count(mode) != 0;
}

QString StartModeRunners::modeName(StartMode mode) {
    switch (mode) {
    case StartMode::uiTour:
        return QStringLiteral("--uitour");
    case StartMode::uiTest:
        return QStringLiteral("--uitest");
    case StartMode::selfTest:
        return QStringLiteral("--selftest");
    case StartMode::link:
        break;
    }
    return QStringLiteral("link");
}

void StartModeRunners::start(const StartRequest& request, PlayerModel& model, Exit exit) const {
    QPointer<PlayerModel> target(&model);
    if (request.mode == StartMode::link) {
        QTimer::singleShot(0, &model, [target, link = request.argument] {
            if (target)
                target->open(link); // unchanged: not trimmed, not classified
        });
        return;
    }
    const auto found = runners_.find(request.mode);
    if (found == runners_.end()) {
        // This path runs inside the call itself, without waiting for the event loop.
        const QByteArray line = (QStringLiteral("orvane: ") + modeName(request.mode) +
                                 QStringLiteral(" is not available in this build\n"))
                                    .toLocal8Bit();
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        if (exit)
            exit(1);
        else
            std::exit(1);
        // Reached only when a supplied exit returns; nothing is queued then.
        return;
    }
    // The runner and argument are copied into the lambda, so neither this object nor the request
    // has to live until the timer fires. The model is the timer's context, so its destruction
    // cancels the call.
    QTimer::singleShot(0, &model, [target, runner = found->second, argument = request.argument] {
        if (target)
            runner(*target, argument);
    });
}

} // namespace orvane
