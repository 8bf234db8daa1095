// The pages a side-panel page switches between as its content loads: a
// spinner with a line of text while loading, a page that says the content
// is unavailable, and the content itself once it is ready.
#pragma once

#include "Player/WindowState.h"

#include <QString>

class QStackedLayout;
class QWidget;

namespace orvane::LoadStatePages {

// The loading page: a spinner over a secondary line of text, centred. The
// text's label is named labelObjectName when that is not empty.
QWidget* loadingView(QWidget* parent, const QString& objectName, const QString& text,
                     const QString& labelObjectName = {});

// Shows the page for state: loading while nothing has arrived yet.
void show(QStackedLayout& stack, TranscriptState state, QWidget& loading, QWidget& unavailable,
          QWidget& ready);

} // namespace orvane::LoadStatePages
