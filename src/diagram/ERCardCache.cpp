/*
 * Draws table cards from two cost-limited caches of pixmaps, with up to 64 MiB of frame pictures
 * and 192 MiB of card pictures. draw snaps the card's device position to a quarter pixel and asks
 * frame() for the shared frame picture of that column count and phase. It then blits that frame
 * alone, or blits it and paints the texts over it, or, once beginFrame has been called again with
 * an unchanged scale and ratio, copies the frame with the texts into a per-table picture and blits
 * that. A picture too costly for its cache is painted directly instead.
 */
#include "diagram/ERCardCache.h"

#include "database/TableSchema.h"
#include "diagram/ERNodeView.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

// Memory for rendered pictures, in KiB.
constexpr qsizetype frameBudgetKiB = 64 * 1024;
constexpr qsizetype cardBudgetKiB = 192 * 1024;

} // namespace

ERCardCache::ERCardCache()
    : m_frames(frameBudgetKiB)
    , m_cards(cardBudgetKiB)
{
}

void ERCardCache::clear()
{
    m_frames.clear();
    m_cards.clear();
}

void ERCardCache::beginFrame(qreal scale, qreal devicePixelRatio)
{
    // Each frame starts out exact; draw sets this again when it places cards on whole pixels.
    m_approximate = false;
    // An unchanged scale and ratio mark the scale as settled, so the pictures kept so far stay
    // valid.
    if (scale == m_scale && devicePixelRatio == m_devicePixelRatio) {
        m_stable = true;
        return;
    }
    // Pictures of another scale or ratio never fit, so both caches are emptied.
    clear();
    m_scale = scale;
    m_devicePixelRatio = devicePixelRatio;
    m_stable = false;
}

qsizetype ERCardCache::cost(const QPixmap &pixmap)
{
    // Cost in KiB at four bytes per pixel, at least 1: a 200 by 100 pixmap costs 80000 / 1024 =
    // 78.
    return std::max<qsizetype>(1, qsizetype(pixmap.width()) * pixmap.height() * 4 / 1024);
}

const ERCardCache::Picture *ERCardCache::frame(const ERNodeView &view, qint64 columns, int phaseX, int phaseY)
{
    const Key key{QString(), columns, phaseX, phaseY};
    if (const Picture *cached = m_frames.object(key))
        return cached;
    const qreal dpr = m_devicePixelRatio;
    const QPointF phase(qreal(phaseX) / phases, qreal(phaseY) / phases);
    // Room for what the view paints beyond its size, rounded up to device pixels, plus one.
    const int margin = int(std::ceil(view.overhang() * dpr)) + 1;
    const QSizeF size = view.size() * dpr;
    auto picture = std::make_unique<Picture>();
    picture->margin = margin;
    // The card sits at margin plus phase inside the picture, so the size adds the phase; a phase
    // of 2 moves it half a pixel.
    picture->pixmap = QPixmap(QSize(int(std::ceil(size.width() + phase.x())) + 2 * margin,
                                    int(std::ceil(size.height() + phase.y())) + 2 * margin));
    picture->pixmap.setDevicePixelRatio(dpr);
    picture->pixmap.fill(Qt::transparent);
    {
        QPainter painter(&picture->pixmap);
        view.paintFrame(painter, (QPointF(margin, margin) + phase) / dpr);
    }
    const qsizetype pictureCost = cost(picture->pixmap);
    Picture *raw = picture.get();
    // QCache deletes an object it cannot take, so nothing is returned and draw paints the card
    // directly.
    if (!m_frames.insert(key, picture.release(), pictureCost))
        return nullptr; // larger than the whole budget
    return raw;
}

void ERCardCache::draw(QPainter &painter, const TableSchema &table, qreal scale, QPointF topLeft)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A change of scale or ratio seen here resets as beginFrame would, leaving the scale
    // unsettled.
    if (scale != m_scale || dpr != m_devicePixelRatio)
        beginFrame(scale, dpr);
    const ERNodeView view(table, scale);

    const QPointF device = topLeft * dpr;
    QPointF whole(std::floor(device.x()), std::floor(device.y()));
    // Example: device x 10.9 gives whole 10 and lround(3.6) = 4, which the wrap below turns into
    // phase 0 at 11.
    int phaseX = int(std::lround((device.x() - whole.x()) * phases));
    int phaseY = int(std::lround((device.y() - whole.y()) * phases));
    if (!m_stable) {
        // Zooming: one frame picture per column count, on whole pixels.
        phaseX = phaseX >= phases / 2 ? phases : 0;
        phaseY = phaseY >= phases / 2 ? phases : 0;
        m_approximate = true;
    }
    if (phaseX == phases) {
        phaseX = 0;
        whole.rx() += 1;
    }
    if (phaseY == phases) {
        phaseY = 0;
        whole.ry() += 1;
    }
    const QPointF snapped = (whole + QPointF(qreal(phaseX) / phases, qreal(phaseY) / phases)) / dpr;

    const Picture *framePicture = frame(view, table.columns.size(), phaseX, phaseY);
    if (!framePicture) {
        view.paint(painter, snapped);
        return;
    }
    const auto blit = [&](const Picture &picture) {
        // The card lies margin pixels inside the picture, so drawing that far up and left puts it
        // at whole plus phase.
        painter.drawPixmap((whole - QPointF(picture.margin, picture.margin)) / dpr, picture.pixmap);
    };
    // With no texts at this scale the frame picture is the whole card.
    if (!ERNodeView::showsText(scale)) {
        blit(*framePicture);
        return;
    }
    if (!m_stable) {
        blit(*framePicture);
        view.paintText(painter, snapped);
        return;
    }
    const Key key{table.name, table.columns.size(), phaseX, phaseY};
    Picture *card = m_cards.object(key);
    if (!card) {
        auto fresh = std::make_unique<Picture>();
        fresh->margin = framePicture->margin;
        // Copying leaves the shared frame untouched; the texts go at the same card origin the
        // frame uses.
        fresh->pixmap = framePicture->pixmap.copy();
        fresh->pixmap.setDevicePixelRatio(dpr);
        {
            QPainter cardPainter(&fresh->pixmap);
            view.paintText(cardPainter, (QPointF(fresh->margin, fresh->margin)
                                         + QPointF(qreal(phaseX) / phases, qreal(phaseY) / phases))
                                            / dpr);
        }
        const qsizetype pictureCost = cost(fresh->pixmap);
        card = fresh.get();
        if (!m_cards.insert(key, fresh.release(), pictureCost)) {
            // A card too costly for its cache is drawn as frame plus texts.
            blit(*framePicture);
            view.paintText(painter, snapped);
            return;
        }
    }
    blit(*card);
}
