#include "widgets/Icons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>
#include <optional>
#include <variant>

// Resources of a static library are registered only when asked for; the macro
// must be used outside any namespace.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace lark::Icons {

namespace {

struct Entry {
    QString symbol;
    // Freedesktop names, best first; empty when the symbol is one of our own SVGs.
    QStringList names;
};

// The symbols of our screens. Standard freedesktop icon names come first; the
// Breeze-only names after them keep the fallback theme complete where the
// standard list has no name.
const QList<Entry> &table()
{
    static const QList<Entry> entries = {
        // sidebar and modules
        {"book", {"accessories-dictionary", "view-readermode", "documentation"}},
        {"arrow.triangle.2.circlepath", {"media-playlist-repeat", "media-repeat-all", "view-refresh"}},
        {"square.and.pencil", {"document-edit", "edit-entry"}},
        {"calendar", {"view-calendar", "office-calendar", "x-office-calendar"}},
        {"clock.arrow.circlepath", {"document-open-recent", "view-history"}},
        {"books.vertical", {"documentation", "folder-documents"}},
        {"icloud.and.arrow.down", {"cloud-download", "folder-download", "download"}},
        {"icloud.slash", {"network-offline", "offline"}},
        // recording and playback
        {"mic.fill", {"audio-input-microphone", "microphone"}},
        {"mic", {"audio-input-microphone", "microphone"}},
        {"waveform", {}},
        {"stop.fill", {"media-playback-stop"}},
        {"speaker.wave.2", {"audio-volume-medium", "audio-volume-high"}},
        {"play.circle.fill", {}},
        {"pause.circle.fill", {}},
        {"brain.head.profile", {}},
        // actions
        {"arrow.clockwise", {"view-refresh"}},
        {"dice", {}},
        {"arrow.down.circle", {"download", "go-down"}},
        {"arrow.triangle.branch", {"vcs-branch", "branch"}},
        {"arrow.up.arrow.down", {"view-sort", "view-sort-ascending"}},
        {"arrow.up.forward.app", {"document-open", "go-jump"}},
        {"square.and.arrow.down", {"document-save", "document-import"}},
        {"doc.on.doc", {"edit-copy"}},
        {"trash", {"edit-delete", "user-trash"}},
        {"plus", {"list-add"}},
        {"minus", {"list-remove"}},
        {"minus.circle", {"list-remove"}},
        {"xmark", {"window-close", "dialog-close"}},
        {"xmark.circle.fill", {}},
        {"wand.and.stars", {"tools-wizard"}},
        {"slider.horizontal.3", {"configure", "settings-configure", "preferences-system"}},
        {"cpu", {}},
        {"gearshape", {"run-build-configure", "configure"}},
        {"text.alignleft", {"format-justify-left"}},
        {"text.aligncenter", {"format-justify-center"}},
        // navigation
        {"chevron.left", {"go-previous", "arrow-left"}},
        {"chevron.right", {"go-next", "arrow-right"}},
        {"chevron.down", {"go-down", "arrow-down"}},
        // marks and states
        {"checkmark", {"dialog-ok"}},
        {"checkmark.circle", {"dialog-ok-apply", "dialog-ok"}},
        {"checkmark.circle.fill", {}},
        {"checkmark.square", {}},
        {"square", {}},
        {"circle", {}},
        {"largecircle.fill.circle", {}},
        {"checkmark.seal", {}},
        {"checkmark.seal.fill", {}},
        {"checklist", {"view-task", "checkbox"}},
        {"exclamationmark.triangle", {}},
        {"lightbulb", {}},
        {"sparkles", {}},
        {"flame", {}},
        {"eye", {"visibility", "view-visible"}},
        {"eye.slash", {"view-hidden", "object-hidden"}},
        // content
        {"newspaper", {"view-pim-news", "message-news"}},
        {"dot.radiowaves.up.forward", {"feed-subscribe", "news-subscribe"}},
        {"folder", {"folder"}},
        {"shippingbox", {}},
        {"chart.bar.doc.horizontal", {"office-chart-bar", "view-statistics"}},
        {"chart.line.uptrend.xyaxis", {"office-chart-line", "view-statistics"}},
        // users
        {"person.crop.circle", {"user-identity", "user"}},
        // The themes draw only the outlined person; the current user's filled
        // disc is ours, so that row stands apart from the others.
        {"person.crop.circle.fill", {}},
        {"person.crop.circle.badge.plus", {"list-add-user", "user-group-new"}},
        {"person.2", {"group", "system-users"}},
    };
    return entries;
}

const Entry *entryFor(const QString &symbol)
{
    for (const Entry &e : table()) {
        if (symbol == e.symbol)
            return &e;
    }
    return nullptr;
}

// Draws the source icon in one colour: the icon's shape (its alpha) filled
// with the colour. The colour is either fixed or an ink picked from the
// application palette when the pixmap is made.
class TintedEngine : public QIconEngine {
public:
    TintedEngine(QIcon source, std::variant<Ink, QColor> paint) : m_source(std::move(source)), m_paint(paint) {}

    QIconEngine *clone() const override { return new TintedEngine(m_source, m_paint); }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.availableSizes(mode, state);
    }

    QString iconName() override { return m_source.name(); }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize px = size * scale;
        QPixmap src = m_source.pixmap(px, 1.0, QIcon::Normal, state);
        if (src.isNull())
            return src;
        const QColor c = colorFor(mode);
        const QString key = QStringLiteral("lark-icon:%1:%2x%3:%4:%5")
                                .arg(src.cacheKey())
                                .arg(src.width())
                                .arg(src.height())
                                .arg(c.rgba())
                                .arg(int(state));
        QPixmap out;
        if (QPixmapCache::find(key, &out)) {
            out.setDevicePixelRatio(scale);
            return out;
        }
        out = QPixmap(src.size());
        out.fill(Qt::transparent);
        {
            QPainter p(&out);
            p.drawPixmap(0, 0, src);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(out.rect(), c);
        }
        QPixmapCache::insert(key, out);
        out.setDevicePixelRatio(scale);
        return out;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = scaledPixmap(rect.size(), mode, state, dpr);
        if (pm.isNull())
            return;
        const QSizeF logical = QSizeF(pm.size()) / pm.devicePixelRatio();
        const QPointF topLeft(rect.x() + (rect.width() - logical.width()) / 2.0,
                              rect.y() + (rect.height() - logical.height()) / 2.0);
        painter->drawPixmap(topLeft, pm);
    }

    bool isNull() override { return m_source.isNull(); }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        const QPalette pal = QGuiApplication::palette();
        if (mode == QIcon::Disabled)
            return Theme::color(Tone::tertiary, pal);
        if (const Ink *ink = std::get_if<Ink>(&m_paint))
            return Theme::color(*ink, pal);
        return std::get<QColor>(m_paint);
    }

    QIcon m_source;
    std::variant<Ink, QColor> m_paint;
};

} // namespace

void install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initIconResources();
    // Platforms without a desktop theme (offscreen, bare X servers) search
    // only Qt's resources; the installed themes live in the XDG data folders.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    dataDirs.prepend(QDir::homePath() + QStringLiteral("/.local/share"));
    for (const QString &dir : std::as_const(dataDirs)) {
        const QString icons = QDir::cleanPath(dir + QStringLiteral("/icons"));
        if (!paths.contains(icons))
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // Without a desktop theme the lookup starts at the freedesktop base theme,
    // which every theme inherits, and goes on to the fallback from there.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
}

QStringList symbols()
{
    QStringList out;
    for (const Entry &e : table())
        out << e.symbol;
    return out;
}

bool isKnown(const QString &symbol)
{
    return entryFor(symbol) != nullptr;
}

QStringList themeNames(const QString &symbol)
{
    const Entry *e = entryFor(symbol);
    return e ? e->names : QStringList();
}

QString resourcePath(const QString &symbol)
{
    const Entry *e = entryFor(symbol);
    if (!e || !e->names.isEmpty())
        return {};
    return QStringLiteral(":/voxlark/icons/%1.svg").arg(symbol);
}

QIcon sourceIcon(const QString &symbol)
{
    install();
    const Entry *e = entryFor(symbol);
    if (!e)
        return {};
    if (e->names.isEmpty()) {
        const QString path = resourcePath(symbol);
        return QFile::exists(path) ? QIcon(path) : QIcon();
    }
    // Symbolic variants are drawn to be recoloured; full-colour icons of a
    // desktop theme would turn into blobs. Try them first.
    for (const QString &name : e->names) {
        const QString symbolic = name + QStringLiteral("-symbolic");
        if (QIcon::hasThemeIcon(symbolic))
            return QIcon::fromTheme(symbolic);
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return {};
}

QIcon icon(const QString &symbol, Ink ink)
{
    QIcon source = sourceIcon(symbol);
    if (source.isNull())
        return {};
    return QIcon(new TintedEngine(std::move(source), ink));
}

QIcon icon(const QString &symbol, const QColor &color)
{
    QIcon source = sourceIcon(symbol);
    if (source.isNull())
        return {};
    return QIcon(new TintedEngine(std::move(source), color));
}

QPixmap pixmap(const QString &symbol, int size, const QColor &color, qreal devicePixelRatio)
{
    return icon(symbol, color).pixmap(QSize(size, size), devicePixelRatio);
}

} // namespace lark::Icons
