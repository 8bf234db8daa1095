#include "Shell/AppIcon.h"

#include "Platform/Places/Places.h"

#include <QDir>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <map>
#include <vector>

namespace orvane::AppIcon {
namespace {

// The bundle's icon files, each decoded the first time a size needs it.
// QIcon::addFile decodes every file it is given to learn its size, which
// would put some ten pictures, the 512-pixel one among them, in front of the
// window's first frame; the folder names already tell the sizes.
class BundleIconEngine final : public QIconEngine {
public:
    struct File {
        int side = 0;
        QString path;
    };

    BundleIconEngine(std::vector<File> fixed, QString scalable)
        : fixed_(std::move(fixed)), scalable_(std::move(scalable)) {
        std::sort(fixed_.begin(), fixed_.end(),
                  [](const File& a, const File& b) { return a.side < b.side; });
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (size.isEmpty())
            return {};
        const File* file = fileFor(size);
        if (!file)
            return QIcon(scalable_).pixmap(size);
        auto found = decoded_.find(file->path);
        if (found == decoded_.end())
            found = decoded_.emplace(file->path, QPixmap(file->path)).first;
        const QPixmap& picture = found->second;
        if (picture.isNull() || (picture.width() <= size.width() && picture.height() <= size.height()))
            return picture;
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        const QSize shown = picture.deviceIndependentSize().toSize();
        const QRect place(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                  (rect.height() - shown.height()) / 2),
                          shown);
        painter->drawPixmap(place, picture);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const File* file = fileFor(size);
        if (!file)
            return size;
        return QSize(file->side, file->side).boundedTo(size);
    }

    // What the window system is offered for the window's icon: panels and
    // switchers draw at most 128 pixels, and every size offered is decoded
    // and sent when the window is first shown. Larger sizes are still drawn
    // when asked for.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const File& file : fixed_)
            if (file.side <= windowIconLimit)
                sizes.append(QSize(file.side, file.side));
        return sizes;
    }

    bool isNull() override { return fixed_.empty() && scalable_.isEmpty(); }
    QString key() const override { return QStringLiteral("OrvaneBundleIcon"); }
    QIconEngine* clone() const override { return new BundleIconEngine(*this); }

private:
    static constexpr int windowIconLimit = 128;

    // The smallest fixed size that covers size; the drawing beyond the
    // largest, else the largest. None means the drawing.
    const File* fileFor(const QSize& size) const {
        const int wanted = std::max(size.width(), size.height());
        for (const File& file : fixed_)
            if (file.side >= wanted)
                return &file;
        if (!scalable_.isEmpty())
            return nullptr;
        return fixed_.empty() ? nullptr : &fixed_.back();
    }

    std::vector<File> fixed_;
    QString scalable_;
    std::map<QString, QPixmap> decoded_;
};

// "48x48" → 48; 0 for any other name.
int squareSide(const QString& folder) {
    const QStringList sides = folder.split(QLatin1Char('x'));
    if (sides.size() != 2 || sides[0] != sides[1])
        return 0;
    bool ok = false;
    const int side = sides[0].toInt(&ok);
    return ok && side > 0 ? side : 0;
}

} // namespace

QIcon fromBundle(const QString& bundleRoot) {
    if (bundleRoot.isEmpty())
        return {};
    const QString themeFolder = bundleRoot + QStringLiteral("/share/icons/hicolor");
    const QString file = QLatin1String(name);
    // The fixed sizes first: drawn for their size, they are sharper there.
    std::vector<BundleIconEngine::File> fixed;
    const QStringList folders = QDir(themeFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        const QString png = themeFolder + QLatin1Char('/') + folder + QStringLiteral("/apps/") +
                            file + QStringLiteral(".png");
        if (const int side = squareSide(folder); side > 0 && QFileInfo(png).isFile())
            fixed.push_back({side, png});
    }
    QString svg = themeFolder + QStringLiteral("/scalable/apps/") + file + QStringLiteral(".svg");
    if (!QFileInfo(svg).isFile())
        svg.clear();
    if (fixed.empty() && svg.isEmpty())
        return {};
    return QIcon(new BundleIconEngine(std::move(fixed), std::move(svg)));
}

QIcon load() {
    const QIcon bundled = fromBundle(Places::bundleRoot());
    return bundled.isNull() ? QIcon::fromTheme(QLatin1String(name)) : bundled;
}

} // namespace orvane::AppIcon
