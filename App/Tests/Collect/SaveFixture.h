// The save controls' workbench: the browsing fixture (offscreen widgets, the
// fake player's model, a throwaway library, a download manager on a scripted
// job) with the title bar's Save button hosted in a real window, and helpers
// that reach the open popover and its controls by name.
#pragma once

#include "BrowseFixture.h"

#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvane {
class OfflineToggle;
class SaveButton;
} // namespace orvane

namespace orvane::testing {

// The ids of the videos the Save tests store.
inline const QString videoA = QStringLiteral("aaaaaaaaaaa");
inline const QString videoB = QStringLiteral("bbbbbbbbbbb");
inline const QString videoC = QStringLiteral("ccccccccccc");

class SaveFixture : public BrowseFixture {
protected:
    SaveFixture();
    ~SaveFixture() override;

    // Stores the video and opens it in the player.
    void load(const QString& id, const QString& title, double duration = 600);
    // The Save button in its host window (made on first use).
    SaveButton& button();
    // The visible top-level popover, if any.
    static QWidget* popover();
    template <class T> T* control(const QString& name) const {
        QWidget* open = popover();
        return open ? open->findChild<T*>(name) : nullptr;
    }
    void click(const QString& name);
    QCheckBox* offline() const;
    // The offline toggle's status line as the user reads it.
    QString offlineStatus() const;
    QString headingText() const;
    // The collections file as stored, read back from disk.
    Organization storedOrganization();

private:
    SaveButton* button_ = nullptr;
};

} // namespace orvane::testing
