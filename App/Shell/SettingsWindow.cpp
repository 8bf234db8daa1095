/*
 * Builds a fixed-size window of two tabs and keeps the selected tab and one key in the defaults in
 * step, both ways. A tab change by the user writes the key, and a change of the key selects the
 * tab. The flag following_ marks the second direction so that it doesn't write back. Tab 0 is
 * General and tab 1 Acknowledgements, and the code relies on that order throughout.
 */
#include "SettingsWindow.h"

#include "Acknowledgements.h"
#include "Platform/Defaults/Defaults.h"

#include <QIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orvane {
namespace {

const QString generalTag = QStringLiteral("general");
const QString ackTag = QStringLiteral("ack");

// A themed icon that keeps the symbol it stands for, for tests and tools.
QIcon symbol(const char* themeName, const char* symbolName, QTabWidget* tabs, int index) {
    // Tab data can be set only on a tab that exists, so addTab has to come before this call.
    tabs->tabBar()->setTabData(index, QString::fromLatin1(symbolName));
    const QString name = QString::fromLatin1(themeName);
    // Themes such as Adwaita carry only the symbolic variant.
    return QIcon::fromTheme(name, QIcon::fromTheme(name + QStringLiteral("-symbolic")));
}

} // namespace

std::unique_ptr<SettingsWindow> SettingsWindow::create(QWidget* parent) {
    return std::make_unique<SettingsWindow>(GeneralSettings::applicationEngine(),
                                            Defaults::standard(), GeneralSettings::FolderChooser{},
                                            parent);
}

// The defaults are held by reference and must outlive the window.
SettingsWindow::SettingsWindow(std::shared_ptr<Engine> engine, Defaults& defaults,
                               GeneralSettings::FolderChooser chooseFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), defaults_(defaults) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(fixedWidth, fixedHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    tabs_->setDocumentMode(true);
    layout->addWidget(tabs_);

    general_ = new GeneralSettings(std::move(engine), defaults_, std::move(chooseFolder), tabs_);
    acknowledgements_ = new Acknowledgements(tabs_);
    tabs_->addTab(general_, QStringLiteral("General"));
    tabs_->setTabIcon(0, symbol("preferences-system", "gearshape", tabs_, 0));
    tabs_->addTab(acknowledgements_, QStringLiteral("Acknowledgements"));
    tabs_->setTabIcon(1, symbol("help-about", "heart.text.square", tabs_, 1));

    // Selects the stored tab before the connections below exist, so opening the window stores
    // nothing.
    followStoredTab();
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // Only the user's choice is stored; following the key writes nothing.
        if (!following_)
            defaults_.set<QString>(QString::fromLatin1(tabKey), index == 1 ? ackTag : generalTag);
    });
    // After a user's own choice the stored tab is already current, so following it here changes
    // nothing and the two handlers don't chase each other.
    connect(&defaults_, &Defaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(tabKey))
            followStoredTab();
    });
}

QString SettingsWindow::tab() const {
    return tabs_->currentIndex() == 1 ? ackTag : generalTag;
}

void SettingsWindow::followStoredTab() {
    // A missing key or an unknown value shows General; the stored value itself is left as it is.
    const QString stored = defaults_.get<QString>(QString::fromLatin1(tabKey), generalTag);
    // setCurrentIndex emits currentChanged before it returns, so the flag need only be set around
    // the call.
    following_ = true;
    tabs_->setCurrentIndex(stored == ackTag ? 1 : 0);
    following_ = false;
}

} // namespace orvane
