// The player screen's workbench: the shell views' fixture (offscreen
// widgets, the scripted player, a throwaway library, the fake engine, a
// virtual clock) with helpers to store videos of either site, find
// controls by name and read their hover tips.
#pragma once

#include "ContentFixture.h"
#include "Models/CaptionTrack.h"
#include "Models/VideoMeta.h"

#include <QAbstractItemView>
#include <QToolButton>

namespace orvane::testing {

// A clip a panel asked to save: its span and its name.
struct SavedClip {
    double from = 0;
    double to = 0;
    QString label;
};

class ScreenFixture : public ContentFixture {
protected:
    // Stores meta (stream valid for an hour, no captions) and opens it.
    void open(const VideoMeta& meta, const std::vector<CaptionTrack>& tracks = {},
              const QStringList& translatable = {});
    static VideoMeta video(const QString& id, double duration = 600);

    template <typename T = QWidget> T* find(const QWidget& root, const QString& name) const {
        return root.findChild<T*>(name);
    }
    // The text of the control's hover tip; empty without one.
    static QString tip(const QWidget& control);
    // The titles of a menu button's items, submenus by their titles.
    static QStringList menuTitles(const QToolButton& button);
    // How far the row's centre is from the list's viewport's centre, in pixels.
    static int offCentreIn(const QAbstractItemView& list, int row);
    // Until the list's scroll animation, if one started, has played out: a
    // fixed wait can end before it on a busy machine.
    void waitForScrollOf(const QAbstractItemView& list);
};

} // namespace orvane::testing
