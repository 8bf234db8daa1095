/*
 * Builds the scrolling list of outside projects from the table in Attributions and shows a chosen
 * licence text in a dialog. The constructor fills rows_ and has makeRow lay out each row; makeRow
 * leaves in the Row the widgets that depend on bundle files. refresh then shows or hides those
 * widgets, at the end of construction and again at each show event. A click on a licence button
 * goes through setShowing, which keeps showing_ and sheet_ in step.
 */
#include "Acknowledgements.h"

#include "LicenceSheet.h"
#include "Shell/LinkColor.h"
#include "SettingsStyle.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace orvane {
namespace {

// Must equal the name of a row in Attributions::all() exactly, as makeRow compares against it to
// choose the row that gets the source label. Without a match no label is made and refresh skips
// it.
const QString transcodingRow = QStringLiteral("TrelixService");

// Plain text format keeps characters such as < in the table's strings from being read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Only the table's own https addresses are ever opened.
void openLink(const QString& address) {
    const QUrl url(address);
    // An address with another scheme, http included, is dropped without a message.
    if (url.isValid() && url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

} // namespace

Acknowledgements::Acknowledgements(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("acknowledgements"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("acknowledgementsList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* list = new QWidget(scroll);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(0);

    auto* thanks = plainLabel(
        QStringLiteral("Orvane is built on these projects. Thank you to their authors."), list);
    thanks->setObjectName(QStringLiteral("acknowledgementsThanks"));
    SettingsStyle::secondary(thanks);
    layout->addWidget(thanks);
    layout->addSpacing(8);

    rows_.reserve(Attributions::all().size());
    for (const Attribution& attribution : Attributions::all()) {
        rows_.push_back(Row{attribution});
        if (rows_.size() > 1) {
            auto* line = new QFrame(list);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
        }
        layout->addWidget(makeRow(rows_.back()));
    }
    layout->addStretch(1);
    scroll->setWidget(list);
    refresh();
}

QWidget* Acknowledgements::makeRow(Row& row) {
    const Attribution& a = row.attribution;
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("ackRow:") + a.name);
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 3, 0, 3);
    stack->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* name = plainLabel(a.name, widget);
    name->setWordWrap(false);
    SettingsStyle::headline(name);
    top->addWidget(name, 0, Qt::AlignBaseline);
    auto* license = plainLabel(a.license, widget);
    license->setWordWrap(false);
    SettingsStyle::caption(license);
    SettingsStyle::secondary(license);
    top->addWidget(license, 0, Qt::AlignBaseline);
    top->addStretch(1);

    if (a.file) {
        row.licence = new QPushButton(QStringLiteral("Licence"), widget);
        row.licence->setObjectName(QStringLiteral("ackLicence:") + a.name);
        row.licence->setFlat(true);
        row.licence->setCursor(Qt::PointingHandCursor);
        row.licence->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
        applyLinkColor(*row.licence);
        // Name and file are captured by value, so a later click depends neither on the Row nor on
        // the reference a.
        connect(row.licence, &QPushButton::clicked, this, [this, name = a.name, file = *a.file] {
            // Read again: the file may have gone since the list was drawn.
            if (const auto licence = text(file))
                setShowing(Showing{name, *licence});
        });
        top->addWidget(row.licence, 0, Qt::AlignBaseline);
    }

    auto* link = new QLabel(widget);
    link->setObjectName(QStringLiteral("ackLink:") + a.name);
    setLinkedText(*link,
                  QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(a.url.toHtmlEscaped(),
                           QString(a.url).remove(QStringLiteral("https://")).toHtmlEscaped()));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // When this is on, QLabel opens the address itself and does not emit linkActivated, so
    // openLink would be bypassed.
    link->setOpenExternalLinks(false);
    SettingsStyle::caption(link);
    connect(link, &QLabel::linkActivated, this, [](const QString& address) { openLink(address); });
    top->addWidget(link, 0, Qt::AlignBaseline);
    stack->addLayout(top);

    auto* role = plainLabel(a.role, widget);
    SettingsStyle::callout(role);
    stack->addWidget(role);

    if (a.note) {
        auto* note = plainLabel(*a.note, widget);
        SettingsStyle::caption(note);
        SettingsStyle::secondary(note);
        stack->addWidget(note);
    }
    if (a.name == transcodingRow) {
        row.source = plainLabel(QString(), widget);
        row.source->setObjectName(QStringLiteral("ackSource"));
        row.source->setTextInteractionFlags(Qt::TextSelectableByMouse);
        SettingsStyle::monospacedCaption(row.source);
        SettingsStyle::secondary(row.source);
        stack->addWidget(row.source);
    }
    return widget;
}

void Acknowledgements::refresh() {
    for (Row& row : rows_) {
        // The button exists only where the attribution names a file, so the dereference below has
        // a value.
        if (row.licence)
            row.licence->setVisible(text(*row.attribution.file).has_value());
        if (row.source) {
            const std::optional<QString> notice = Attributions::ffmpegSource();
            row.source->setText(notice.value_or(QString()));
            row.source->setVisible(notice.has_value());
        }
    }
}

// Replaces whatever sheet is open; an empty value only closes it.
void Acknowledgements::setShowing(std::optional<Showing> showing) {
    showing_ = std::move(showing);
    if (sheet_) {
        LicenceSheet* old = sheet_;
        sheet_ = nullptr;
        // Closing a dialog emits finished, and the handler below would then clear the showing_
        // just set. The old sheet is therefore cut off before it is closed.
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (!showing_)
        return;
    sheet_ = new LicenceSheet(showing_->first, showing_->second, this);
    // Done, Return, Escape or closing the window: every dismissal clears it.
    connect(sheet_, &QDialog::finished, this, [this] {
        // Runs inside the sheet's own signal, so the sheet is deleted later rather than at once.
        // Afterwards showing() and sheet() are both empty.
        showing_.reset();
        if (sheet_)
            sheet_->deleteLater();
        sheet_ = nullptr;
    });
    sheet_->open();
}

void Acknowledgements::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

} // namespace orvane
