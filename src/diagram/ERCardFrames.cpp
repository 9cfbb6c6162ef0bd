/*
 * Draws a card's frame from images cut in three: a top part with the header, a bottom part with
 * the lower corners, and middle slices repeated down the straight sides. Each thread keeps its own
 * set, rendered on demand per quarter-pixel phase and dropped whenever scale, pixel ratio, width,
 * accent or theme colours change. draw blits the parts with device pixels one to one, only over
 * the visible rows, and returns false without drawing when the painter is transformed or the card
 * is too wide, too far out or too short for the parts.
 */
#include "diagram/ERCardFrames.h"

#include "diagram/ERNode.h"
#include "diagram/ERNodeView.h"
#include "ui/ThemeColors.h"

#include <QPaintDevice>
#include <QPainter>

#include <climits>
#include <cmath>

namespace {

// A device coordinate as a whole pixel and the nearest quarter beyond it.
struct Place {
    int whole;
    int phase;
};

Place place(qreal device)
{
    qreal whole = std::floor(device);
    // Example: 7.9 gives floor 7 and lround(3.6) = 4, which wraps to whole 8, phase 0.
    int phase = int(std::lround((device - whole) * ERCardFrames::phases));
    if (phase == ERCardFrames::phases) {
        whole += 1;
        phase = 0;
    }
    return {int(whole), phase};
}

} // namespace

ERCardFrames &ERCardFrames::forThisThread()
{
    // thread_local gives each drawing thread its own images, so no image is shared between
    // threads.
    thread_local ERCardFrames frames;
    return frames;
}

qsizetype ERCardFrames::memoryBytes() const
{
    qsizetype bytes = 0;
    for (const auto *images : {&m_tops, &m_bottoms}) {
        for (const QImage &image : *images)
            bytes += image.sizeInBytes();
    }
    for (const QImage &image : m_middles)
        bytes += image.sizeInBytes();
    return bytes;
}

void ERCardFrames::reset(const Key &key)
{
    m_key = key;
    for (auto *images : {&m_tops, &m_bottoms}) {
        for (QImage &image : *images)
            image = QImage();
    }
    for (QImage &image : m_middles)
        image = QImage();
    const qreal factor = key.scale * key.devicePixelRatio;
    // The shadow's reach and drop, the outline's half point and a pixel of antialiasing.
    m_margin = int(std::ceil((ERNodeView::shadowRadius + ERNodeView::shadowDrop) * factor + key.devicePixelRatio)) + 2;
    // Rows the top part keeps below its margin: the header rounded up, plus two.
    m_topRows = int(std::ceil(ERNode::headerHeight * factor)) + 2;
    m_bottomRows = int(std::ceil(ERNodeView::cornerRadius * factor)) + 2;
    // The card width, a margin on each side, and one pixel for a column phase of up to three
    // quarters.
    m_columns = int(std::ceil(key.width * key.devicePixelRatio)) + 2 * m_margin + 1;
    // A card this tall keeps each end's rounding out of the part cut from the other end.
    m_tall = m_topRows + m_bottomRows + 2 * m_margin + 4;
}

QImage ERCardFrames::render(int rows, qreal left, qreal top, qreal bottom) const
{
    const qreal dpr = m_key.devicePixelRatio;
    QImage image(m_columns, rows, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    {
        QPainter painter(&image);
        ERNodeView::paintFrame(painter, QRectF(left / dpr, top / dpr, m_key.width, (bottom - top) / dpr),
                               m_key.scale, m_key.accent);
    }
    // Painted at the ratio for logical units, then set to 1 so one image pixel is one device pixel
    // under draw's 1/dpr transform.
    image.setDevicePixelRatio(1);
    return image;
}

const QImage &ERCardFrames::topPart(int column, int row)
{
    // Indexed by row phase, then column phase: row 1, column 2 is entry 6.
    QImage &image = m_tops[size_t(row * phases + column)];
    if (image.isNull()) {
        const qreal y = m_margin + qreal(row) / phases;
        // The card's top lies margin plus the row phase down, and the card runs on past the
        // image's bottom edge.
        image = render(m_margin + m_topRows, m_margin + qreal(column) / phases, y, y + m_tall);
    }
    return image;
}

const QImage &ERCardFrames::bottomPart(int column, int row)
{
    QImage &image = m_bottoms[size_t(row * phases + column)];
    if (image.isNull()) {
        const qreal y = m_bottomRows + qreal(row) / phases;
        // The card ends bottomRows plus the row phase down and starts m_tall above, outside the
        // image.
        image = render(m_bottomRows + m_margin, m_margin + qreal(column) / phases, y - m_tall, y);
    }
    return image;
}

const QImage &ERCardFrames::middlePart(int column)
{
    QImage &image = m_middles[size_t(column)];
    // The card overruns both edges of the slice, leaving only straight sides, so one slice per
    // column phase serves every row phase.
    if (image.isNull())
        image = render(sliceRows, m_margin + qreal(column) / phases, -(m_topRows + 2.0),
                       sliceRows + m_bottomRows + 2.0);
    return image;
}

bool ERCardFrames::draw(QPainter &painter, const QRectF &card, qreal scale, QColor accent, const QRectF &visible)
{
    // Parts are placed on whole device pixels, which any transform would move or stretch.
    if (painter.worldTransform().type() != QTransform::TxNone)
        return false;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal pixels = card.width() * dpr;
    if (!(pixels > 0) || pixels > maxWidthPixels)
        return false;
    const qreal left = card.left() * dpr;
    const qreal top = card.top() * dpr;
    const qreal bottom = card.bottom() * dpr;
    constexpr qreal reach = 1e8; // whole pixels stay far inside int
    if (!(std::abs(left) < reach && std::abs(top) < reach && std::abs(bottom) < reach))
        return false;
    const Key key{scale, dpr, card.width(), accent, ThemeColors::cardBackground(), ThemeColors::cardHeader()};
    if (!(key == m_key))
        reset(key);
    const Place x = place(left);
    const Place y = place(top);
    const Place end = place(bottom);
    const int middleFrom = y.whole + m_topRows;
    const int middleTo = end.whole - m_bottomRows;
    if (middleTo < middleFrom)
        return false; // the top and bottom parts would overlap

    int from = INT_MIN;
    int to = INT_MAX;
    // An empty visible rect sets no limit on rows.
    if (!visible.isEmpty()) {
        from = int(std::floor(std::max(visible.top() * dpr, -reach)));
        to = int(std::ceil(std::min(visible.bottom() * dpr, reach)));
    }
    const int column = x.whole - m_margin;
    painter.save();
    // Device pixels one to one.
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    // Whether rows first to first + rows - 1 meet the band from to to - 1.
    const auto shows = [from, to](int first, int rows) { return first + rows > from && first < to; };
    const int topFirst = y.whole - m_margin;
    if (shows(topFirst, m_margin + m_topRows))
        painter.drawImage(QPoint(column, topFirst), topPart(x.phase, y.phase));
    const int bottomFirst = end.whole - m_bottomRows;
    if (shows(bottomFirst, m_bottomRows + m_margin))
        painter.drawImage(QPoint(column, bottomFirst), bottomPart(x.phase, end.phase));
    int row = middleFrom;
    // Skips whole slices above the band, so the rest stay on the grid that starts at middleFrom.
    if (from > row)
        row += (from - row) / sliceRows * sliceRows;
    for (; row < middleTo && row < to; row += sliceRows) {
        // The last slice is cut short to the rows left above the bottom part.
        const int rows = std::min(sliceRows, middleTo - row);
        if (shows(row, rows))
            painter.drawImage(QPoint(column, row), middlePart(x.phase), QRect(0, 0, m_columns, rows));
    }
    painter.restore();
    return true;
}
