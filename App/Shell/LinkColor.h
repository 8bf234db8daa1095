// Text in the link colour that stays the link colour: a flat button or a
// label that reads as a link takes the link colour of the palette in use
// (deepened where it would be fainter than 4.5:1 on the window), again
// whenever that palette changes (a switch to the dark scheme), where a
// style sheet's palette(link) keeps the first one.
#pragma once

class QWidget;

namespace orvane {

void applyLinkColor(QWidget& widget);

} // namespace orvane
