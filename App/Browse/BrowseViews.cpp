#include "Browse/BrowseViews.h"

#include "Browse/LibraryPageView.h"
#include "Browse/VideoListPage.h"
#include "Player/PlayerModel.h"
#include "Shell/ViewEnvironment.h"

#include <QVBoxLayout>

namespace orvane {

void BrowseViews::install(ViewEnvironment& env) {
    env.libraryPageTitle = &LibraryPageView::title;
    env.libraryScreen = [](const ViewEnvironment& environment, QWidget* parent) -> QWidget* {
        return new ListPageHost(environment, parent);
    };
}

ListPageHost::ListPageHost(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("libraryScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&env_.model, &PlayerModel::windowChanged, this, &ListPageHost::showPage);
    showPage();
}

void ListPageHost::showPage() {
    LibraryPage page = env_.model.page();
    auto source = VideoListSource::of(page, env_.library);
    if (!source) {
        page = LibraryPage::of(LibraryPage::Kind::all);
        source = VideoListSource::of(page, env_.library);
    }
    // A page is made anew only when the page changes, so its selection
    // starts afresh there and survives everything else.
    const QString key =
        QString::number(static_cast<int>(page.kind())) + page.collectionID().toString();
    if (page_ && key == shown_)
        return;
    shown_ = key;
    // Later: the old page may be in the middle of the action that left it.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = new VideoListPage(env_, std::move(*source), this);
    layout()->addWidget(page_);
}

} // namespace orvane
