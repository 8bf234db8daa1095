/*
 * Puts made-up videos into the library and opens them through the model, and reads back what tests
 * need from controls: hover tips, menu titles and how far a list row is from the centre. open()
 * stores the entry before it asks the model for it, then waits for the model to report that video.
 * The waiting helpers run the event loop through settle() and waitUntil(), so they belong on the
 * test's own thread.
 */
#include "ScreenFixture.h"

#include "Shell/HoverTip.h"
#include "TaskOutcome.h"

#include <QMenu>
#include <QVariantAnimation>
#include <cstdlib>

namespace orvane::testing {

VideoMeta ScreenFixture::video(const QString& id, double duration) {
    VideoMeta meta;
    meta.id = id;
    meta.title = QStringLiteral("Title of ") + id;
    meta.channel = QStringLiteral("Channel");
    meta.duration = duration;
    return meta;
}

void ScreenFixture::open(const VideoMeta& meta, const std::vector<CaptionTrack>& tracks,
                         const QStringList& translatable) {
    LibraryEntry entry = LibraryEntry::create(meta.id, meta, clock.now());
    entry.captions = tracks;
    entry.translatable = translatable;
    StreamRef stream;
    stream.url = QStringLiteral("https://media.example/") + meta.id + QStringLiteral(".mp4");
    // Counted from the fixture's clock, the same one that dates the entry.
    stream.expires = clock.now().addingSeconds(3600);
    entry.stream = stream;
    library->upsert(entry);
    auto opening = model->open(meta.id);
    // The id is compared too, because a video opened earlier may still be the model's current one.
    ASSERT_TRUE(waitUntil([&] { return model->meta() && model->meta()->id == meta.id; }))
        << "the video never loaded";
    settle();
}

int ScreenFixture::offCentreIn(const QAbstractItemView& list, int row) {
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    // visualRect() is in viewport coordinates, so the viewport's rectangle is the one to compare
    // with.
    return std::abs(rect.center().y() - list.viewport()->rect().center().y());
}

void ScreenFixture::waitForScrollOf(const QAbstractItemView& list) {
    // Lets a requested scroll start first; otherwise the check could find nothing running and
    // return too early.
    settle();
    ASSERT_TRUE(waitUntil([&list] {
        for (const QVariantAnimation* animation : list.findChildren<QVariantAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                return false;
        return true;
    }));
    settle();
}

QString ScreenFixture::tip(const QWidget& control) {
    const HoverTip* tip = HoverTip::of(control);
    return tip ? tip->text() : QString();
}

QStringList ScreenFixture::menuTitles(const QToolButton& button) {
    QStringList titles;
    if (!button.menu())
        return titles;
    // What opening it does first: the menus are filled as they show.
    emit button.menu()->aboutToShow();
    for (const QAction* action : button.menu()->actions())
        if (!action->isSeparator())
            titles << action->text();
    return titles;
}

} // namespace orvane::testing
