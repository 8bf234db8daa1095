// The text that Copy Diagnostics puts on the clipboard for a support
// message: application and system versions, the engine's version, the DASH
// switch, the sandbox the transcoding service runs in, the last error and
// the recent log. Callable from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orvane {

class Engine;

class Diagnostics {
public:
    // Everything the text shows, copied from its sources.
    struct Facts {
        QString shortVersion = QStringLiteral("?");
        QString build = QStringLiteral("?");
        QString system;    // the operating system's name and version
        QString processor; // empty when unknown
        QString memory;    // e.g. "15.5 GB memory"; empty when unknown
        std::optional<QString> engineVersion;
        bool engineMissing = false;
        bool forceDASH = false;
        int sandboxABI = 0; // the Landlock ABI this kernel offers; 0 for none
        std::optional<QString> lastError;
        QStringList tail; // oldest first
    };

    // The application's text, about Engine::shared().
    static QString text();
    // The text about the given engine.
    static QString text(const Engine& engine);

    static Facts collect(const Engine& engine);
    static QString compose(const Facts& facts);

    // The readers of the platform's sources, exposed for their tests.
    static QString systemName(const QString& osReleaseText);  // PRETTY_NAME, else NAME VERSION
    static QString processorName(const QString& cpuinfoText); // the first "model name"
    static QString memoryText(const QString& meminfoText);    // from MemTotal

    Diagnostics() = delete;
};

} // namespace orvane
