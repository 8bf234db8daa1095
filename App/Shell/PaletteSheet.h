// A widget style sheet that names palette roles ("palette(button)") and
// follows the palette: the style sheet engine takes a role's colour once,
// when the sheet is set, so a later change of scheme would leave the old
// colours. Here each role is written out as the colour of the palette the
// widget is shown in (its parent's), and written again after that palette
// changes.
#pragma once

#include <QString>
#include <functional>

class QPalette;
class QWidget;

namespace orvane {

// written, when given, is told each time the sheet is written out, with the
// palette it was written in: for colours the widget draws with outside its
// sheet (a tinted symbol).
void setPaletteStyleSheet(QWidget& widget, const QString& sheet,
                          std::function<void(const QPalette&)> written = {});

// sheet with every palette role written out as its colour in palette.
QString resolvedPaletteSheet(const QString& sheet, const QPalette& palette);

} // namespace orvane
