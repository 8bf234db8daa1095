// The one Settings window: made on first use by the factory the settings
// view registers (a plain stand-in until then), shown and brought forward
// on every open, kept for the life of the process.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace orvane {

class SettingsWindowHost : public QObject {
    Q_OBJECT
public:
    // Makes the window's top-level widget; it receives no model.
    using Factory = std::function<QWidget*()>;

    explicit SettingsWindowHost(QObject* parent = nullptr);
    ~SettingsWindowHost() override;

    void setFactory(Factory factory) { factory_ = std::move(factory); }
    void open();
    // The window once made; none before the first open.
    QWidget* window() const { return window_; }

    // A titled empty window, for a build without the settings view.
    static QWidget* makeStandIn();

private:
    Factory factory_;
    QPointer<QWidget> window_;
};

} // namespace orvane
