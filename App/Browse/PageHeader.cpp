/*
 * Builds the header as one row: a column of title over subtitle, then the controls a page adds. A
 * page constructs it, appends its controls with addTrailing in the order they should appear, and
 * hands its own column to placeIn, which puts the header there with a line below.
 */
#include "Browse/PageHeader.h"

#include "Shell/ElidedLabel.h"
#include "Shell/TextStyles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

PageHeader::PageHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageHeader"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(sideMargin, 16, sideMargin, 16);
    row_->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    // A long query or name gives way to the controls beside it.
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    QFont titleFont = font();
    titleFont.setPixelSize(26);
    titleFont.setWeight(QFont::Bold);
    title_->setFont(titleFont);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName(QStringLiteral("pageSubtitle"));
    subtitle_->setTextFormat(Qt::PlainText);
    applyTextLevel(*subtitle_, TextLevel::secondary);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    // Stretch 1 here against 0 in addTrailing gives the titles the spare width and so keeps the
    // controls at the trailing edge.
    row_->addLayout(titles, 1);
}

void PageHeader::addTrailing(QWidget* control, Qt::Alignment alignment) {
    row_->addWidget(control, 0, alignment);
}

void PageHeader::placeIn(QVBoxLayout& column) {
    column.addWidget(this);
    // A sibling of the header, not a child, so the header's side margins do not shorten the line.
    auto* divider = new QFrame(parentWidget());
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,70);"));
    column.addWidget(divider);
}

} // namespace orvane
