/*
 * Builds a frameless modal window from a title, a message and a list of button labels, and turns a
 * click, Return or Escape into a button's index. Clicks and the cancel key both go through
 * press(), which hands the index to the view's callback and then closes the dialog. run() wraps
 * this for callers that just need an answer: its callback writes to a local variable, which it
 * returns once the modal loop ends.
 */
#include "UpdateDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace orvane::pellmor {
namespace {

// Both text labels and the box around them have this width, so the window's width is fixed too: 20
// + 64 + 16 + 400 + 20 = 520 with the icon, 440 without it.
constexpr int columnWidth = 400;
constexpr int appIconSide = 64;

QLabel* makeText(const QString& text, bool bold, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Release notes and versions come from the feed: never markup or links.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFixedWidth(columnWidth);
    QFont font = label->font();
    font.setPointSizeF(13);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

// The view is moved into view_ first, so the body must read view_ and not the emptied parameter.
UpdateDialog::UpdateDialog(UpdateDialogView view, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), view_(std::move(view)) {
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(view_.title);
    setWindowModality(Qt::ApplicationModal);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(16);
    row->setContentsMargins(20, 20, 20, 20);
    // Ties the window to the layout's size hint: it fits the wrapped text, and the user cannot
    // resize it.
    row->setSizeConstraint(QLayout::SetFixedSize);

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("updateDialogIcon"));
        // The pixmap is requested for the screen's pixel ratio, then held to 64 logical units by
        // the fixed size and scaling, so it stays sharp on dense screens.
        image->setPixmap(icon.pixmap(QSize(appIconSide, appIconSide), devicePixelRatioF()));
        image->setFixedSize(appIconSide, appIconSide);
        image->setScaledContents(true);
        row->addWidget(image, 0, Qt::AlignTop);
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->setContentsMargins(0, 6, 0, 0);
    auto* title = makeText(view_.title, true, this);
    title->setObjectName(QStringLiteral("updateDialogTitle"));
    auto* message = makeText(view_.message, false, this);
    message->setObjectName(QStringLiteral("updateDialogMessage"));
    column->addWidget(title);
    column->addWidget(message);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(12);
    buttonRow->setContentsMargins(0, 10, 0, 0);
    const int count = static_cast<int>(view_.buttons.size());
    for (int index = 0; index < count; ++index) {
        auto* button = new QPushButton(view_.buttons[index], this);
        button->setObjectName(QStringLiteral("updateDialogButton%1").arg(index));
        // Return always means button 0, whichever button has focus.
        button->setAutoDefault(false);
        button->setDefault(index == 0);
        connect(button, &QPushButton::clicked, this, [this, index] { press(index); });
        buttons_.append(button);
    }
    // Three or more: the last stands apart at the left. Otherwise all sit at
    // the right. Either way index 0 is rightmost.
    int first = count - 1;
    // With three buttons, button 2 goes left of the stretch and the loop adds 1, then 0. With two,
    // the stretch comes first, then 1 and 0.
    if (count >= 3) {
        buttonRow->addWidget(buttons_[count - 1]);
        first = count - 2;
    }
    buttonRow->addStretch(1);
    for (int index = first; index >= 0; --index)
        buttonRow->addWidget(buttons_[index]);
    column->addLayout(buttonRow);

    auto* columnBox = new QWidget(this);
    columnBox->setLayout(column);
    columnBox->setFixedWidth(columnWidth);
    row->addWidget(columnBox, 0, Qt::AlignTop);
}

QPushButton* UpdateDialog::button(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

// The callback runs before accept(), while the dialog is still open. Closing must go through
// accept(): reject() is overridden to call press() and would recurse.
void UpdateDialog::press(int index) {
    if (view_.choose)
        view_.choose(index);
    accept();
}

void UpdateDialog::reject() {
    // Escape belongs to the last button when it is not also the default;
    // a lone button has no cancel key.
    if (buttons_.size() > 1)
        press(static_cast<int>(buttons_.size()) - 1);
}

void UpdateDialog::mousePressEvent(QMouseEvent* event) {
    // Frameless: the background moves the window.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        // The window system takes over the drag from here. windowHandle() is null until the native
        // window exists, hence the test above.
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

int UpdateDialog::run(const QString& title, const QString& body, const QStringList& buttons) {
    // Starts at the last index, so a loop that ends without a press reads as cancel: with three
    // buttons, 2.
    int choice = static_cast<int>(buttons.size()) - 1;
    UpdateDialog dialog({title, body, buttons, [&choice](int index) {
                             choice = index;
                         }});
    // The size must be settled before the frame is centred, or the position would be worked out
    // from the wrong size.
    dialog.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = dialog.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog.move(frame.topLeft());
    }
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    dialog.exec();
    dialog.hide();
    return choice;
}

void UpdateDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // Frameless, so the window draws its own edge against what lies behind.
    QPainter painter(this);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.2f);
    painter.setPen(edge);
    // A one-pixel outline covers one column and one row more than the rectangle's size, so the
    // right and bottom edges come in by one to stay visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace orvane::pellmor
