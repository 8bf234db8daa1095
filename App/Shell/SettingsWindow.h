// The settings window: General and Acknowledgements tabs, 620 × 520, the
// chosen tab kept under "settingsTab" ("general" or "ack") and followed
// when the key changes underneath (the UI tour writes it before opening).
// It holds no model: its preferences reach the rest of the system through
// the user defaults, and its engine buttons act on the engine it is given.
#pragma once

#include "Shell/GeneralSettings.h"

#include <QString>
#include <QWidget>
#include <memory>

class QTabWidget;

namespace orvane {

class Acknowledgements;
class Defaults;
class Engine;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* tabKey = "settingsTab";
    static constexpr int fixedWidth = 620;
    static constexpr int fixedHeight = 520;

    // The application's window: the shared engine and the standard defaults.
    static std::unique_ptr<SettingsWindow> create(QWidget* parent = nullptr);

    SettingsWindow(std::shared_ptr<Engine> engine, Defaults& defaults,
                   GeneralSettings::FolderChooser chooseFolder = {}, QWidget* parent = nullptr);

    // "general" or "ack".
    QString tab() const;
    GeneralSettings* general() const { return general_; }
    Acknowledgements* acknowledgements() const { return acknowledgements_; }

private:
    void followStoredTab();

    Defaults& defaults_;
    QTabWidget* tabs_ = nullptr;
    GeneralSettings* general_ = nullptr;
    Acknowledgements* acknowledgements_ = nullptr;
    bool following_ = false;
};

} // namespace orvane
