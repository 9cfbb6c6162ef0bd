#include "diagram/ERSceneTiles.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

constexpr qsizetype tileBytes = qsizetype(ERSceneTiles::tileSize) * ERSceneTiles::tileSize * 4;
// Tile indexes stay far inside int; views panned further are drawn directly.
constexpr qreal maxDevicePosition = 1e9;

struct Block {
    int firstColumn;
    int lastColumn;
    int firstRow;
    int lastRow;
};

} // namespace

qsizetype ERSceneTiles::maxTiles()
{
    return budgetBytes / tileBytes;
}

qsizetype ERSceneTiles::memoryBytes() const
{
    return (m_tiles.size() + qsizetype(m_spare.size())) * tileBytes + m_block.sizeInBytes();
}

void ERSceneTiles::clear()
{
    for (Tile &tile : m_tiles)
        m_spare.push_back(std::move(tile.image));
    m_tiles.clear();
    m_scale = -1;
}

void ERSceneTiles::invalidate(const QRectF &area)
{
    if (m_tiles.isEmpty())
        return;
    const qreal factor = m_scale * m_devicePixelRatio;
    const QRectF device(area.topLeft() * factor + m_phase, area.size() * factor);
    const qreal firstColumn = std::floor(device.left() / tileSize);
    const qreal lastColumn = std::floor(device.right() / tileSize);
    const qreal firstRow = std::floor(device.top() / tileSize);
    const qreal lastRow = std::floor(device.bottom() / tileSize);
    for (auto tile = m_tiles.begin(); tile != m_tiles.end();) {
        const Key &key = tile.key();
        if (key.column >= firstColumn && key.column <= lastColumn && key.row >= firstRow && key.row <= lastRow) {
            m_spare.push_back(std::move(tile->image));
            tile = m_tiles.erase(tile);
        } else {
            ++tile;
        }
    }
}

QImage ERSceneTiles::takeImage()
{
    if (!m_spare.empty()) {
        QImage image = std::move(m_spare.back());
        m_spare.pop_back();
        return image;
    }
    if (m_tiles.size() < maxTiles())
        return QImage(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied);
    auto oldest = m_tiles.end();
    for (auto tile = m_tiles.begin(); tile != m_tiles.end(); ++tile) {
        if (tile->used < m_frame && (oldest == m_tiles.end() || tile->used < oldest->used))
            oldest = tile;
    }
    if (oldest == m_tiles.end())
        return QImage();
    QImage image = std::move(oldest->image);
    m_tiles.erase(oldest);
    return image;
}

void ERSceneTiles::draw(QPainter &painter, const QRectF &exposed, qreal scale, QPointF offset,
                        const Renderer &render)
{
    ++m_frame;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF device = offset * dpr;
    if (scale != m_scale || dpr != m_devicePixelRatio) {
        clear();
        m_scale = scale;
        m_devicePixelRatio = dpr;
        m_phase = QPointF(device.x() - std::floor(device.x()), device.y() - std::floor(device.y()));
    }
    // Where the tiles' origin lies on the device, on a whole pixel.
    const qreal shiftX = std::round(device.x() - m_phase.x());
    const qreal shiftY = std::round(device.y() - m_phase.y());
    const QRectF area(exposed.topLeft() * dpr, exposed.size() * dpr);
    const qreal firstColumnF = std::floor((std::floor(area.left()) - shiftX) / tileSize);
    const qreal lastColumnF = std::floor((std::ceil(area.right()) - 1 - shiftX) / tileSize);
    const qreal firstRowF = std::floor((std::floor(area.top()) - shiftY) / tileSize);
    const qreal lastRowF = std::floor((std::ceil(area.bottom()) - 1 - shiftY) / tileSize);
    // The view and the ring around it must fit the budget.
    const qreal count = (lastColumnF - firstColumnF + 3) * (lastRowF - firstRowF + 3);
    const bool tiled = std::isfinite(count) && count > 0 && count <= qreal(maxTiles())
                       && std::abs(shiftX) < maxDevicePosition && std::abs(shiftY) < maxDevicePosition;
    if (!tiled) {
        // More than the budget holds, or beyond the tiles' reach.
        painter.save();
        painter.setClipRect(exposed, Qt::IntersectClip);
        render(painter, scale, offset, exposed);
        painter.restore();
        return;
    }
    const int firstColumn = int(firstColumnF);
    const int lastColumn = int(lastColumnF);
    const int firstRow = int(firstRowF);
    const int lastRow = int(lastRowF);

    // The missing tiles as blocks: runs along each row, merged with the same
    // run of the row above, at most blockTiles along each axis.
    std::vector<Block> blocks;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const auto tile = m_tiles.find(Key{column, row});
            if (tile != m_tiles.end()) {
                tile->used = m_frame;
                continue;
            }
            int end = column;
            while (end + 1 <= lastColumn && end + 1 - column < blockTiles && !m_tiles.contains(Key{end + 1, row}))
                ++end;
            const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const Block &b) {
                return b.lastRow == row - 1 && b.firstColumn == column && b.lastColumn == end
                       && b.lastRow - b.firstRow + 1 < blockTiles;
            });
            if (block != blocks.end())
                block->lastRow = row;
            else
                blocks.push_back({column, end, row, row});
            column = end;
        }
    }
    for (const Block &block : blocks)
        renderTiles(block.firstColumn, block.lastColumn, block.firstRow, block.lastRow, render);

    const QPointF shift(shiftX, shiftY);
    const QPointF motion = m_shift - shift; // how far the view moved over the diagram
    m_shift = shift;
    if (blocks.empty() && !motion.isNull()) {
        // The ring tile furthest ahead of the motion that is still missing.
        const QPointF middle((firstColumn + lastColumn + 1) / 2.0, (firstRow + lastRow + 1) / 2.0);
        std::optional<Key> ahead;
        qreal best = 0;
        for (int row = firstRow - 1; row <= lastRow + 1; ++row) {
            for (int column = firstColumn - 1; column <= lastColumn + 1; ++column) {
                if (row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn)
                    column = lastColumn + 1;
                const Key key{column, row};
                if (m_tiles.contains(key))
                    continue;
                const qreal score = QPointF::dotProduct(QPointF(column + 0.5, row + 0.5) - middle, motion);
                if (score > best) {
                    best = score;
                    ahead = key;
                }
            }
        }
        if (ahead)
            renderTiles(ahead->column, ahead->column, ahead->row, ahead->row, render);
    }

    painter.save();
    painter.setClipRect(exposed, Qt::IntersectClip);
    // Device pixels one to one: the tiles are opaque and copied as they are.
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QPointF at(qreal(column) * tileSize + shiftX, qreal(row) * tileSize + shiftY);
            const auto tile = m_tiles.constFind(Key{column, row});
            if (tile != m_tiles.cend())
                painter.drawImage(at, tile->image);
        }
    }
    painter.restore();
}

void ERSceneTiles::renderTiles(int firstColumn, int lastColumn, int firstRow, int lastRow, const Renderer &render)
{
    const int columns = lastColumn - firstColumn + 1;
    const int rows = lastRow - firstRow + 1;
    const qreal dpr = m_devicePixelRatio;
    const QSize size(columns * tileSize, rows * tileSize);
    if (m_block.width() < size.width() || m_block.height() < size.height())
        m_block = QImage(blockTiles * tileSize, blockTiles * tileSize, QImage::Format_ARGB32_Premultiplied);
    m_block.setDevicePixelRatio(dpr);
    {
        QPainter painter(&m_block);
        const QPointF origin(qreal(firstColumn) * tileSize, qreal(firstRow) * tileSize);
        const QRectF area(0, 0, size.width() / dpr, size.height() / dpr);
        painter.setClipRect(area);
        render(painter, m_scale, (m_phase - origin) / dpr, area);
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            QImage image = takeImage();
            if (image.isNull())
                return; // the budget holds no more: the rest is drawn next frame
            for (int line = 0; line < tileSize; ++line) {
                const uchar *from = m_block.constScanLine(row * tileSize + line) + column * tileSize * 4;
                std::memcpy(image.scanLine(line), from, size_t(tileSize) * 4);
            }
            m_tiles.insert(Key{firstColumn + column, firstRow + row}, Tile{std::move(image), m_frame});
        }
    }
}
