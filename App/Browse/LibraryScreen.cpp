#include "Browse/LibraryScreen.h"

#include "Browse/LibraryPageView.h"
#include "Browse/LibrarySidebar.h"
#include "Platform/Defaults/Defaults.h"
#include "Shell/SidebarDivider.h"
#include "Shell/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace orvane {

LibraryScreen::LibraryScreen(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("libraryScreen"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    material_ = new SidebarMaterial(this);
    auto* materialColumn = new QVBoxLayout(material_);
    materialColumn->setContentsMargins(0, 0, 0, 0);
    sidebar_ = new LibrarySidebar(env_, material_);
    materialColumn->addWidget(sidebar_);
    row->addWidget(material_);

    const double width = env_.defaults.get<double>(QString::fromLatin1(widthKey), defaultWidth);
    divider_ = new SidebarDivider(width, this);
    row->addWidget(divider_);

    pages_ = new LibraryPageView(env_, this);
    pages_->setAutoFillBackground(true);
    pages_->setBackgroundRole(QPalette::Window);
    row->addWidget(pages_, 1);

    connect(divider_, &SidebarDivider::sidebarWidthChanged, this,
            [this](double dragged) { env_.defaults.set(QString::fromLatin1(widthKey), dragged); });
    connect(&env_.defaults, &Defaults::changed, this, &LibraryScreen::followDefaults);
    followDefaults(QString::fromLatin1(showSidebarKey));
    applyWidth();
}

QWidget* LibraryScreen::sidebarArea() const {
    return material_;
}

void LibraryScreen::followDefaults(const QString& key) {
    if (key == QLatin1String(widthKey)) {
        applyWidth();
    } else if (key == QLatin1String(showSidebarKey)) {
        const bool show = env_.defaults.get<bool>(QString::fromLatin1(showSidebarKey), true);
        material_->setVisible(show);
        divider_->setVisible(show);
    }
}

void LibraryScreen::applyWidth() {
    const double width = env_.defaults.get<double>(QString::fromLatin1(widthKey), defaultWidth);
    // The divider's next drag starts from the width shown.
    divider_->blockSignals(true);
    divider_->setSidebarWidth(width);
    divider_->blockSignals(false);
    material_->setFixedWidth(static_cast<int>(std::lround(width)));
}

} // namespace orvane
