/*
 * Shows the sync rules as check boxes and pickers and writes the user's changes back. Data runs in
 * a circle: a control's handler passes a small edit to change(), which stores the new rules in the
 * engine, and refresh() sets the controls from the engine's rules whenever its savedChanged signal
 * comes. The view keeps no copy of the rules, so what it shows is always read from the engine. The
 * collection check boxes also follow the library, one for each distinct collection id.
 */
#include "Sync/SyncRulesView.h"

#include "Library/Library.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/KeyedRows.h"
#include "Sync/Sync.h"
#include "Sync/SyncViewStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// QUuid writes its digits in lower case. The rules hold collection ids as text and refresh()
// compares them exactly, so the upper case here must be kept or stored choices would no longer
// match.
QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A check box's label shows an ampersand as written.
QString buttonText(QString text) {
    // Qt takes a single ampersand in a button's text as the mark of a shortcut key, so "Q&A" has
    // to be passed as "Q&&A".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = SyncViewStyle::plainLabel(text, TextStyle::body, parent);
    SyncViewStyle::applyFont(*label, SyncViewStyle::Font::subheadline);
    return label;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = SyncViewStyle::plainLabel(text, TextStyle::caption, parent);
    label->setWordWrap(true);
    SyncViewStyle::setColor(*label, secondaryColor(parent->palette()));
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QCheckBox* toggle(const QString& text, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(buttonText(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Shows value when it is among the picker's values, else nothing.
void showValue(QComboBox& picker, const QVariant& value) {
    // findData gives -1 for a value that is not offered, and setting that index leaves the picker
    // blank, so a limit chosen elsewhere is not shown as a wrong one.
    const int index = picker.findData(value);
    if (picker.currentIndex() != index)
        picker.setCurrentIndex(index);
}

} // namespace

SyncRulesView::SyncRulesView(const ViewEnvironment& env, Sync& sync, std::vector<double> limits,
                             QWidget* parent)
    : QGroupBox(parent), env_(env), sync_(&sync), limits_(std::move(limits)),
      upNext_(toggle(QStringLiteral("The next"), "sync-rules-upnext", this)),
      upNextCount_(new QComboBox(this)), collections_(new KeyedRows(this)),
      acceptLinks_(toggle(QStringLiteral("Download links sent from iPhone and iPad"),
                          "sync-rules-accept-links", this)),
      removeFinished_(toggle(QStringLiteral("Remove a day after I finish, on any device"),
                             "sync-rules-remove-finished", this)),
      limit_(new QComboBox(this)) {
    setObjectName(QStringLiteral("sync-rules"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(14);
    layout->addWidget(SyncViewStyle::boxTitle(QStringLiteral("Rules"), this));

    auto* send = new QVBoxLayout;
    send->setSpacing(8);
    send->addWidget(heading(QStringLiteral("Send automatically"), this));
    auto* upNextRow = new QHBoxLayout;
    upNextRow->setSpacing(6);
    upNextRow->addWidget(upNext_);
    upNextCount_->setObjectName(QStringLiteral("sync-rules-upnext-count"));
    // The number itself is stored as the item's data. Handlers and showValue() work with that and
    // never read the text.
    for (const int count : upNextCounts)
        upNextCount_->addItem(QString::number(count), count);
    upNextCount_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    upNextRow->addWidget(upNextCount_);
    upNextRow->addWidget(
        SyncViewStyle::plainLabel(QStringLiteral("videos in Up Next"), TextStyle::body, this));
    upNextRow->addStretch(1);
    send->addLayout(upNextRow);
    collections_->setObjectName(QStringLiteral("sync-rules-collections"));
    collections_->layout()->setSpacing(8);
    send->addWidget(collections_);
    send->addWidget(acceptLinks_);
    send->addWidget(note(QStringLiteral("Whenever Orvane is open on this computer. These rules show on "
                                        "iPhone and iPad too."),
                         this));
    layout->addLayout(send);
    layout->addWidget(divider(this));

    auto* cleanUp = new QVBoxLayout;
    cleanUp->setSpacing(8);
    cleanUp->addWidget(heading(QStringLiteral("Clean up"), this));
    cleanUp->addWidget(removeFinished_);
    auto* limitRow = new QHBoxLayout;
    limitRow->setSpacing(6);
    limitRow->addWidget(
        SyncViewStyle::plainLabel(QStringLiteral("Keep sync folder use under"), TextStyle::body, this));
    limit_->setObjectName(QStringLiteral("sync-rules-limit"));
    // The label drops any fraction, but the data keeps the exact value, which is what gets written
    // to the rules and looked up again.
    for (const double value : limits_)
        limit_->addItem(QString::number(static_cast<long long>(std::trunc(value))) +
                            QStringLiteral(" GB"),
                        value);
    limit_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    limitRow->addWidget(limit_);
    limitRow->addStretch(1);
    cleanUp->addLayout(limitRow);
    cleanUp->addWidget(note(QStringLiteral("Videos count against the space of the sync folder's "
                                           "disk or service. Automatic sends wait when they'd go "
                                           "over it."),
                            this));
    layout->addLayout(cleanUp);
    layout->addWidget(divider(this));

    auto* format = new QVBoxLayout;
    format->setSpacing(4);
    format->addWidget(heading(QStringLiteral("Format"), this));
    auto* formatNote = note(
        QStringLiteral("Sent exactly as YouTube has it, never re-encoded: AV1 at the best "
                       "resolution when YouTube has it (about a fifth the size of H.264), else "
                       "H.264. AV1 plays on iPhone 15 Pro and later and on iPads with M3 or "
                       "newer chips."),
        this);
    formatNote->setObjectName(QStringLiteral("sync-rules-format-note"));
    format->addWidget(formatNote);
    layout->addLayout(format);

    // Only the user's own actions write: clicked and activated, never the
    // programmatic changes refresh() makes.
    connect(upNext_, &QCheckBox::clicked, this, [this](bool on) {
        change([on](sync::SyncRules& rules) {
            // A count of 0 is what "off" means; there is no separate flag. Switching off therefore
            // forgets the count: 10 becomes 0, and switching on again gives 3.
            rules.upNextCount = on ? std::max<std::int64_t>(rules.upNextCount, 3) : 0;
        });
    });
    connect(upNextCount_, &QComboBox::activated, this, [this](int index) {
        const int count = upNextCount_->itemData(index).toInt();
        change([count](sync::SyncRules& rules) { rules.upNextCount = count; });
    });
    connect(acceptLinks_, &QCheckBox::clicked, this,
            [this](bool on) { change([on](sync::SyncRules& rules) { rules.acceptLinks = on; }); });
    connect(removeFinished_, &QCheckBox::clicked, this, [this](bool on) {
        change([on](sync::SyncRules& rules) { rules.removeFinished = on; });
    });
    connect(limit_, &QComboBox::activated, this, [this](int index) {
        const double value = limit_->itemData(index).toDouble();
        change([value](sync::SyncRules& rules) { rules.limitGB = value; });
    });

    connect(&sync, &Sync::savedChanged, this, &SyncRulesView::refresh);
    // Collections can be added, renamed or removed while the page is open, so their check boxes
    // follow the library too.
    connect(&env.library, &Library::orgChanged, this, &SyncRulesView::refresh);
    refresh();
}

// The one way by which this view changes rules. The edit works on a copy of everything saved, so
// the fields it does not touch go back unchanged, and the result is set before it is persisted.
void SyncRulesView::change(const std::function<void(sync::SyncRules&)>& edit) {
    if (!sync_)
        return;
    Sync::Saved saved = sync_->saved();
    edit(saved.rules);
    sync_->setSaved(std::move(saved));
    sync_->persist();
    sync_->tick();
}

QCheckBox* SyncRulesView::collectionToggle(const QString& id) const {
    // The cast holds because the factory in refresh() makes nothing but check boxes as rows.
    return static_cast<QCheckBox*>(collections_->row(id));
}

QStringList SyncRulesView::collectionIDs() const {
    return collections_->keys();
}

// Sets every control from the saved rules, whether or not it has changed. Does nothing once the
// engine is gone.
void SyncRulesView::refresh() {
    if (!sync_)
        return;
    const sync::SyncRules& rules = sync_->saved().rules;
    upNext_->setChecked(rules.upNextCount > 0);
    // While the rule is off the picker shows 3, the count that switching it on would set, and is
    // disabled below. The value is looked up as an int because the items were stored as ints.
    showValue(*upNextCount_, rules.upNextCount > 0 ? static_cast<int>(rules.upNextCount) : 3);
    upNextCount_->setEnabled(rules.upNextCount > 0);
    acceptLinks_->setChecked(rules.acceptLinks);
    removeFinished_->setChecked(rules.removeFinished);
    showValue(*limit_, rules.limitGB);

    QStringList ids;
    std::map<QString, QString> names;
    for (const VideoCollection& collection : env_.library.org().collections) {
        const QString id = idText(collection.id);
        // Rows are keyed by id, so of several collections with the same id only the first gets a
        // row.
        if (names.contains(id))
            continue;
        ids.append(id);
        names[id] = collection.name;
    }
    collections_->show(
        ids,
        [this](const QString& id, QWidget* parent) -> QWidget* {
            // Only makes the bare box and its handler. Text and tick come from the second
            // function, so they are not set here. The id is captured by value, as the handler
            // lives as long as the box.
            auto* box = new QCheckBox(parent);
            box->setObjectName(QStringLiteral("sync-rules-collection"));
            box->setProperty("collection", id);
            connect(box, &QCheckBox::clicked, this, [this, id](bool on) {
                change([&id, on](sync::SyncRules& rules) {
                    const std::string text = id.toStdString();
                    // Takes out every copy of the id before adding it, so it is listed at most
                    // once, and unticking removes it even if it was listed twice.
                    std::erase(rules.collections, text);
                    if (on)
                        rules.collections.push_back(text);
                });
            });
            return box;
        },
        [&](QWidget* widget, const QString& id) {
            // This function refers to the local names and the rules by reference, so it may run
            // only during this call to show().
            auto* box = static_cast<QCheckBox*>(widget);
            // Set on each refresh, so that a renamed collection shows its new name in the row it
            // already has.
            box->setText(buttonText(QStringLiteral("Everything in ") + names.at(id)));
            box->setChecked(std::find(rules.collections.begin(), rules.collections.end(),
                                      id.toStdString()) != rules.collections.end());
        });
}

} // namespace orvane
