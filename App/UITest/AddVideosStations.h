// The UI test's stations from the Offline page's rule through the Add
// Videos sheet to the list layout's video table: a rule's checkbox, the
// Home row, the sheet opened by the title bar's "+" and by Ctrl+N, filled
// in, confirmed and cancelled, the grid/list switch, the table's rows, the
// selection bar, the row menu and Return on a row.
#pragma once

#include "Models/VideoCollection.h"
#include "UITest/RunState.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

class QLineEdit;
class QTableView;

namespace orvane {

class Library;

namespace UITest {

QCoro::Task<> addVideosStations(RunState& run);

// The first shown table under root that has a row and more than four
// columns (the list layout's, never the grid or a narrower table); null
// when none.
QTableView* videoTable(QWidget* root);
// The first editable line edit under root whose placeholder holds "create"
// (the sheet's collection field); null when none.
QLineEdit* creatingField(QWidget* root);
// The first text editor under root, plain or rich; null when none.
QWidget* textView(QWidget* root);
// Focuses editor and replaces its whole text by text, as typed.
void replaceText(QWidget* editor, const QString& text);

// The first collection, in collection order, named exactly name.
std::optional<VideoCollection> collectionNamed(const Library& library, const QString& name);
// The first user collection the run made (not among before) that is not
// named except: where the sheet groups a playlist.
std::optional<VideoCollection> groupedCollection(const Library& library, const QSet<QUuid>& before,
                                                 const QString& except);
// The video Return on the table's first row must play: the first added
// video that the collection now holds first, else the first added one,
// else (nothing was added when the sheet closed) the collection's first.
std::optional<QString> expectedVideo(const QStringList& added,
                                     const std::optional<VideoCollection>& collection);

} // namespace UITest
} // namespace orvane
