/*
 * Builds the waiting page of a side panel and picks which of three pages a stack shows for a given
 * state. The functions keep no state of their own; the caller holds the stack and its pages.
 */
#include "LoadStatePages.h"

#include "Shell/Spinner.h"
#include "Shell/TextStyles.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orvane::LoadStatePages {

QWidget* loadingView(QWidget* parent, const QString& objectName, const QString& text,
                     const QString& labelObjectName) {
    auto* view = new QWidget(parent);
    view->setObjectName(objectName);
    auto* layout = new QVBoxLayout(view);
    // This stretch and its twin at the end share the spare height, which centres spinner and text
    // vertically.
    layout->addStretch(1);
    layout->addWidget(new Spinner(view, 20), 0, Qt::AlignHCenter);
    auto* label = new QLabel(text, view);
    if (!labelObjectName.isEmpty())
        label->setObjectName(labelObjectName);
    label->setAlignment(Qt::AlignCenter);
    applyTextLevel(*label, TextLevel::secondary);
    layout->addWidget(label);
    layout->addStretch(1);
    return view;
}

void show(QStackedLayout& stack, TranscriptState state, QWidget& loading, QWidget& unavailable,
          QWidget& ready) {
    // The three widgets must already be in the stack, as setCurrentWidget switches between pages
    // it holds and adds none. Every state is named without a default, so a compiler can warn when
    // a new one is added.
    switch (state) {
    case TranscriptState::none:
    case TranscriptState::loading:
        stack.setCurrentWidget(&loading);
        break;
    case TranscriptState::unavailable:
        stack.setCurrentWidget(&unavailable);
        break;
    case TranscriptState::ready:
        stack.setCurrentWidget(&ready);
        break;
    }
}

} // namespace orvane::LoadStatePages
