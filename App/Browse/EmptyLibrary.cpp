#include "Browse/EmptyLibrary.h"

#include "Player/PlayerModel.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

namespace {

// A wrapped label whose height is asked for at the width it will have: a
// layout asks at the width it offers, which may be wider than the label's
// largest width, and the lines that then do not fit are cut.
class CappedWrapLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override {
        return QLabel::heightForWidth(std::min(width, maximumWidth()));
    }
};

} // namespace

EmptyLibrary::EmptyLibrary(const ViewEnvironment& env, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyLibrary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Your library is empty"), this);
    title->setObjectName(QStringLiteral("emptyLibraryTitle"));
    QFont titleFont = styledFont(title->font(), TextStyle::title2);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* message = new CappedWrapLabel(
        QStringLiteral("Paste a link in the field above to watch it now, or add several at once: "
                       "videos, playlists, whole channels. You can sort them into collections, "
                       "line them up in Up Next, and keep them for offline."),
        this);
    message->setObjectName(QStringLiteral("emptyLibraryMessage"));
    message->setWordWrap(true);
    message->setMaximumWidth(520);
    applyTextLevel(*message, TextLevel::secondary);
    auto* add = new QPushButton(QStringLiteral("Add Videos\u2026"), this);
    add->setObjectName(QStringLiteral("addVideos"));
    add->setMinimumHeight(30);
    PlayerModel* model = &env.model;
    connect(add, &QPushButton::clicked, this, [model] { model->showAddVideos(); });
    column->addWidget(title);
    column->addWidget(message);
    column->addSpacing(4);
    column->addWidget(add, 0, Qt::AlignLeft);
}

} // namespace orvane

#include "EmptyLibrary.moc"
