// Text in the link colour that stays the link colour: a flat button or a
// label that reads as a link takes the link colour of the palette in use
// (deepened where it would be fainter than 4.5:1 on the window), again
// whenever that palette changes (a switch to the dark scheme), where a
// style sheet's palette(link) keeps the first one.
#pragma once

class QLabel;
class QString;
class QWidget;

namespace orvane {

void applyLinkColor(QWidget& widget);

// Rich text whose links are drawn in that same readable link colour, also
// after a change of palette: the text engine fixes a link's colour when it
// reads the text, so the label's text is read again whenever the colour it
// would get changes. html is the label's text from now on.
void setLinkedText(QLabel& label, const QString& html);

} // namespace orvane
