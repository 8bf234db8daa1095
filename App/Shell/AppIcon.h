// The application's icon, from the bundle's hicolor folders (the scalable
// drawing and its fixed sizes); the icon theme's "app.orvane.app" when the
// bundle has none (an installed copy whose icons live under share/).
#pragma once

#include <QIcon>
#include <QString>

namespace orvane::AppIcon {

constexpr const char* name = "app.orvane.app";

// The icon laid out in bundleRoot's share/icons/hicolor; a null icon when
// none is there.
QIcon fromBundle(const QString& bundleRoot);
// The icon of the running bundle, else the theme's.
QIcon load();

} // namespace orvane::AppIcon
