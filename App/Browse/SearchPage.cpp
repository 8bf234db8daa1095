/*
 * Shows the state of the model's search under a header with the filters. The page keeps no results
 * of its own: each searchChanged runs refresh(), which reads the model again, rewrites title and
 * subtitle and chooses one of three stacked bodies, the spinner, the grid or the placeholder. The
 * grid makes its cards through a function given to it here, which passes on the environment; that
 * must therefore outlive the page.
 */
#include "Browse/SearchPage.h"

#include "Browse/LibraryPageView.h"
#include "Browse/PageHeader.h"
#include "Browse/PagePlaceholder.h"
#include "Browse/ResultGrid.h"
#include "Browse/SearchCard.h"
#include "Browse/SearchFilters.h"
#include "Player/PlayerModel.h"
#include "Player/WindowState.h"
#include "Shell/Counted.h"
#include "Shell/ElidedLabel.h"
#include "Shell/Spinner.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvane {

namespace {

QWidget* centredSpinner(const QString& name, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(name);
    auto* column = new QVBoxLayout(holder);
    // Equal stretches above and below keep the spinner in the middle at any height.
    column->addStretch(1);
    column->addWidget(new Spinner(holder, 24), 0, Qt::AlignCenter);
    column->addStretch(1);
    return holder;
}

} // namespace

SearchPage::SearchPage(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("searchPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new PageHeader(this);
    title_ = header->title();
    subtitle_ = header->subtitle();
    filters_ = new SearchFilters(env_, header);
    header->addTrailing(filters_, Qt::AlignVCenter);
    header->placeIn(*column);

    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("pageContent"));
    spinner_ = centredSpinner(QStringLiteral("searchSpinner"), body_);
    // A local reference lets the lambda capture the environment itself and not the page through
    // this.
    const ViewEnvironment& environment = env_;
    grid_ = new ResultGrid(
        [&environment](const SearchResult& result, QWidget* parent) -> QWidget* {
            return new SearchCard(environment, result, parent);
        },
        body_);
    placeholder_ =
        new PagePlaceholder(QStringLiteral("Search YouTube"), QStringLiteral("magnifyingglass"),
                            QStringLiteral("Type in the field above and press Return."), body_);
    body_->addWidget(spinner_);
    body_->addWidget(grid_);
    body_->addWidget(placeholder_);
    column->addWidget(body_, 1);

    connect(&env_.model, &PlayerModel::searchChanged, this, &SearchPage::refresh);
    // The stack starts on the widget added first, the spinner, so the right body has to be chosen
    // before any signal comes.
    refresh();
}

QWidget* SearchPage::body() const {
    return body_->currentWidget();
}

// The spinner appears only while a search has nothing to show yet. If results are present during a
// search, say 20 from before, the grid stays and just the subtitle tells that it is searching. No
// results and no search gives the placeholder, also after a search that found nothing.
void SearchPage::refresh() {
    const PlayerModel& model = env_.model;
    title_->setText(LibraryPageView::title(LibraryPage::of(LibraryPage::Kind::search), env_.library,
                                           model.lastQuery()));
    subtitle_->setText(model.searching()
                           ? QStringLiteral("Searching\u2026")
                           : counted(static_cast<qint64>(model.searchResults().size()),
                                     QStringLiteral("video"), QStringLiteral("videos")));
    const auto& results = model.searchResults();
    if (model.searching() && results.empty()) {
        body_->setCurrentWidget(spinner_);
    } else if (!results.empty()) {
        grid_->setResults(results);
        body_->setCurrentWidget(grid_);
    } else {
        body_->setCurrentWidget(placeholder_);
    }
    // Clears the grid once another body is in front, so old results neither linger behind it nor
    // vanish before the switch.
    if (results.empty())
        grid_->setResults({});
}

} // namespace orvane
