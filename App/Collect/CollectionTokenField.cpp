/*
 * Shows and edits the destination collections held by the model, which stays the one source of
 * truth. Typing, Return, a menu choice and a chip's remove button all go to the model and change
 * no chip themselves. Its optionsChanged signal, or the library's orgChanged, then leads to
 * refresh, which copies the typed text back and rebuilds the chips in front of the input. The menu
 * is filled from the model just before it opens.
 */
#include "Collect/CollectionTokenField.h"

#include "Collect/AddVideosModel.h"
#include "Collect/FlowLayout.h"
#include "Library/Library.h"
#include "Shell/HoverTip.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace orvane {

namespace {

// The accent colour at 0.18 opacity behind a chip's capsule.
class Chip : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    // Half the height as corner radius makes the ends full half circles: a chip 24 high gets a
    // radius of 12. The colour is read from the palette at every paint, so a palette change needs
    // no further care.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.18f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

// An id the library no longer knows gives an empty name, so callers need no check of their own.
QString collectionName(const Library& library, const QUuid& id) {
    const std::optional<VideoCollection> collection = library.collection(id);
    return collection ? collection->name : QString();
}

} // namespace

CollectionTokenField::CollectionTokenField(AddVideosModel& model, QWidget* parent)
    : QFrame(parent), model_(model) {
    setObjectName(QStringLiteral("add-collections"));
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 4);
    outer->setSpacing(5);
    auto* flowHost = new QWidget(this);
    // The chips and the input share this wrapping layout, while the menu button sits outside it
    // and keeps its place at the right however many lines the chips take.
    flow_ = new FlowLayout(flowHost, 5);
    outer->addWidget(flowHost, 1);

    input_ = new QLineEdit(flowHost);
    input_->setObjectName(QStringLiteral("add-collection"));
    input_->setFrame(false);
    input_->setMinimumWidth(90);
    input_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    input_->installEventFilter(this);
    flow_->addWidget(input_);
    // textEdited fires for the user's typing but not for setText, so the text that refresh writes
    // back does not return to the model as an edit.
    connect(input_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setCollectionInput(text); });

    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("add-collection-menu"));
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    setSymbol(*menuButton_, QStringLiteral("chevron.down"));
    HoverTip::attach(*menuButton_, QStringLiteral("Choose a collection"), model_.clock());
    menuButton_->setAccessibleName(QStringLiteral("Choose a collection"));
    menu_ = new QMenu(menuButton_);
    menu_->setObjectName(QStringLiteral("add-collection-choices"));
    menuButton_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &CollectionTokenField::fillMenu);
    outer->addWidget(menuButton_, 0, Qt::AlignVCenter);

    connect(&model_, &AddVideosModel::optionsChanged, this, &CollectionTokenField::refresh);
    connect(&model_.library(), &Library::orgChanged, this, &CollectionTokenField::refresh);
    // Comes last because it uses the input and the flow layout made above; it shows what the model
    // already holds.
    refresh();
}

// Names are looked up afresh from the ids, not read from the labels.
QStringList CollectionTokenField::chipNames() const {
    QStringList names;
    for (const QUuid& id : shown_)
        names.append(collectionName(model_.library(), id));
    return names;
}

void CollectionTokenField::refresh() {
    // Setting the text moves the cursor to the end, so equal text is left alone; otherwise typing
    // in the middle of a word would throw the cursor about.
    if (input_->text() != model_.collectionInput())
        input_->setText(model_.collectionInput());
    input_->setPlaceholderText(model_.collections().empty() ? QStringLiteral("Add or create…")
                                                            : QString());
    // Chips are few: they are made afresh, so renamed collections show too.
    const std::vector<QUuid> wanted = model_.collections();
    // Removing the widget from the layout leaves the widget itself alive. It is deleted later, not
    // at once, because this can run inside the click of that chip's own remove button.
    for (QWidget* chip : chips_) {
        flow_->removeWidget(chip);
        chip->deleteLater();
    }
    chips_.clear();
    shown_ = wanted;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        QWidget* chip = makeChip(wanted[i]);
        chips_.push_back(chip);
        // Chip i goes to index i, which pushes the input along: with two chips they take 0 and 1
        // and the input ends at 2, so it stays last and can fill the rest of the line.
        flow_->insertWidget(static_cast<int>(i), chip);
    }
    flow_->invalidate();
    updateGeometry();
}

// Makes the chip as a child of the widget that holds the input, so the flow layout can place it.
// The caller puts it into the layout and keeps it in chips_.
QWidget* CollectionTokenField::makeChip(const QUuid& id) {
    const QString name = collectionName(model_.library(), id);
    auto* chip = new Chip(input_->parentWidget());
    chip->setObjectName(QStringLiteral("add-chip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 6, 3);
    row->setSpacing(3);
    auto* label = new QLabel(name, chip);
    // Collection names are the user's text; as plain text, a name with markup in it shows as
    // typed.
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(*label, TextStyle::caption);
    row->addWidget(label);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("add-chip-remove"));
    remove->setAutoRaise(true);
    remove->setIconSize(QSize(8, 8));
    setSymbol(*remove, QStringLiteral("xmark"));
    remove->setAccessibleName(QStringLiteral("Remove ") + name);
    remove->setToolTip(plainToolTip(QStringLiteral("Remove ") + name));
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // The id is captured by value, since the chip outlives the loop in refresh that made it.
    connect(remove, &QToolButton::clicked, this, [this, id] { model_.removeCollection(id); });
    row->addWidget(remove);
    return chip;
}

// Runs each time the menu is about to show, so it needs no update when collections change while it
// is closed.
void CollectionTokenField::fillMenu() {
    menu_->clear();
    for (const QUuid& id : model_.collectionsToOffer()) {
        QString title = collectionName(model_.library(), id);
        // A single "&" would mark a shortcut letter and vanish.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu_->addAction(title);
        connect(action, &QAction::triggered, this, [this, id] { model_.chooseCollection(id); });
    }
}

// Watches the input's key presses. Return and Enter end here; everything else goes on to the base
// class and the input.
bool CollectionTokenField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return chooses the typed collection; it must not also press the
            // sheet's default button.
            model_.setCollectionInput(input_->text());
            // The model takes the current text first, so text put into the input by code, which
            // sends no textEdited, counts as well.
            model_.addToken();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CollectionTokenField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = palette().color(QPalette::Mid);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel of inset centres the one-pixel pen within the edge pixels, so the border is
    // neither blurred nor cut off at the sides.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace orvane

#include "CollectionTokenField.moc"
