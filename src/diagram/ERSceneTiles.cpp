#include "diagram/ERSceneTiles.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace {

constexpr qsizetype tileBytesPerLine = qsizetype(ERSceneTiles::tileSize) * 4;
constexpr qsizetype tileBytes = tileBytesPerLine * ERSceneTiles::tileSize;
// Tile indexes stay far inside int; views panned further are drawn directly.
constexpr qreal maxDevicePosition = 1e9;

QPointF fraction(QPointF p)
{
    return QPointF(p.x() - std::floor(p.x()), p.y() - std::floor(p.y()));
}

} // namespace

qsizetype ERSceneTiles::maxTiles()
{
    return budgetBytes / tileBytes;
}

qsizetype ERSceneTiles::tileCount() const
{
    qsizetype count = m_layer.tiles.size();
    for (const Layer &layer : m_standIns)
        count += layer.tiles.size();
    return count;
}

qsizetype ERSceneTiles::memoryBytes() const
{
    return (tileCount() + qsizetype(m_spare.size())) * tileBytes;
}

void ERSceneTiles::clear()
{
    for (Tile &tile : m_layer.tiles)
        m_spare.push_back(std::move(tile.image));
    m_layer = Layer{};
    dropStandIns();
    ++m_generation;
    m_requested.clear();
    m_wanted.clear();
    m_standingIn = false;
}

void ERSceneTiles::dropStandIns()
{
    for (Layer &layer : m_standIns) {
        for (Tile &tile : layer.tiles)
            m_spare.push_back(std::move(tile.image));
    }
    m_standIns.clear();
}

void ERSceneTiles::forget(Layer &layer, const QRectF &area)
{
    if (layer.tiles.isEmpty())
        return;
    const qreal factor = layer.scale * m_devicePixelRatio;
    const QRectF device(area.topLeft() * factor + layer.phase, area.size() * factor);
    const qreal firstColumn = std::floor(device.left() / tileSize);
    const qreal lastColumn = std::floor(device.right() / tileSize);
    const qreal firstRow = std::floor(device.top() / tileSize);
    const qreal lastRow = std::floor(device.bottom() / tileSize);
    for (auto tile = layer.tiles.begin(); tile != layer.tiles.end();) {
        const Key &key = tile.key();
        if (key.column >= firstColumn && key.column <= lastColumn && key.row >= firstRow && key.row <= lastRow) {
            m_spare.push_back(std::move(tile->image));
            tile = layer.tiles.erase(tile);
        } else {
            ++tile;
        }
    }
}

void ERSceneTiles::invalidate(const QRectF &area)
{
    forget(m_layer, area);
    for (Layer &layer : m_standIns)
        forget(layer, area);
    // Tiles in hand were drawn from what changed.
    ++m_generation;
    m_requested.clear();
}

QImage ERSceneTiles::takeImage()
{
    if (!m_spare.empty()) {
        QImage image = std::move(m_spare.back());
        m_spare.pop_back();
        return image;
    }
    if (tileCount() < maxTiles())
        return QImage(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied);
    return evict();
}

QImage ERSceneTiles::evict()
{
    for (Layer &layer : m_standIns) {
        if (!layer.tiles.isEmpty()) {
            const auto tile = layer.tiles.begin();
            QImage image = std::move(tile->image);
            layer.tiles.erase(tile);
            return image;
        }
    }
    auto oldest = m_layer.tiles.end();
    for (auto tile = m_layer.tiles.begin(); tile != m_layer.tiles.end(); ++tile) {
        if (tile->used < m_frame && (oldest == m_layer.tiles.end() || tile->used < oldest->used))
            oldest = tile;
    }
    if (oldest == m_layer.tiles.end())
        return QImage();
    QImage image = std::move(oldest->image);
    m_layer.tiles.erase(oldest);
    return image;
}

void ERSceneTiles::draw(QPainter &painter, const QRectF &exposed, qreal scale, QPointF offset,
                        const Renderer &render, QPointF focus)
{
    ++m_frame;
    m_drawnInFrame = 0;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF device = offset * dpr;
    if (dpr != m_devicePixelRatio) {
        clear();
        m_devicePixelRatio = dpr;
    }
    if (scale != m_layer.scale) {
        if (!m_layer.tiles.isEmpty()) {
            m_standIns.push_back(std::move(m_layer));
            if (qsizetype(m_standIns.size()) > maxStandInScales) {
                // Keep the newest, and of the older ones those that show most.
                const auto fewest = std::min_element(
                    m_standIns.begin(), m_standIns.end() - 1,
                    [](const Layer &a, const Layer &b) { return a.tiles.size() < b.tiles.size(); });
                for (Tile &tile : fewest->tiles)
                    m_spare.push_back(std::move(tile.image));
                m_standIns.erase(fewest);
            }
        }
        m_layer = Layer{};
        m_layer.scale = scale;
        m_layer.phase = fraction(device);
        ++m_generation;
        m_requested.clear();
        m_wanted.clear();
    }
    // Where the tiles' origin lies on the device, on a whole pixel.
    const qreal shiftX = std::round(device.x() - m_layer.phase.x());
    const qreal shiftY = std::round(device.y() - m_layer.phase.y());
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
        dropStandIns();
        m_standingIn = false;
        m_wanted.clear();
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

    std::vector<Key> missing; // in the exposed part
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const auto tile = m_layer.tiles.find(Key{column, row});
            if (tile != m_layer.tiles.end())
                tile->used = m_frame;
            else
                missing.push_back(Key{column, row});
        }
    }
    // In the whole view: a frame that paints a part of it still asks for
    // every tile the view misses, and keeps the stand-ins while any is missing.
    std::vector<Key> viewMissing = missing;
    if (!m_view.isEmpty()) {
        viewMissing.clear();
        const QRectF view(m_view.topLeft() * dpr, m_view.size() * dpr);
        const int viewFirstColumn = int(std::floor((std::floor(view.left()) - shiftX) / tileSize));
        const int viewLastColumn = int(std::floor((std::ceil(view.right()) - 1 - shiftX) / tileSize));
        const int viewFirstRow = int(std::floor((std::floor(view.top()) - shiftY) / tileSize));
        const int viewLastRow = int(std::floor((std::ceil(view.bottom()) - 1 - shiftY) / tileSize));
        for (int row = viewFirstRow; row <= viewLastRow; ++row) {
            for (int column = viewFirstColumn; column <= viewLastColumn; ++column) {
                if (!m_layer.tiles.contains(Key{column, row}))
                    viewMissing.push_back(Key{column, row});
            }
        }
    }
    const QPointF shift(shiftX, shiftY);
    const QPointF motion = m_shift - shift; // how far the view moved over the diagram
    m_shift = shift;
    m_standingIn = !viewMissing.empty() && !m_standIns.empty();
    if (m_standingIn) {
        // Requested nearest the focus first.
        const QPointF at = focus * dpr - shift;
        const auto distance = [at](const Key &key) {
            const QPointF d = QPointF((key.column + 0.5) * tileSize, (key.row + 0.5) * tileSize) - at;
            return QPointF::dotProduct(d, d);
        };
        m_wanted = std::move(viewMissing);
        std::stable_sort(m_wanted.begin(), m_wanted.end(),
                         [&distance](const Key &a, const Key &b) { return distance(a) < distance(b); });
    } else {
        m_wanted.clear();
        if (viewMissing.empty())
            dropStandIns();
        // The missing tiles as blocks: runs along each row, merged with the
        // same run of the row above, at most blockTiles along each axis.
        std::vector<Block> blocks;
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                if (m_layer.tiles.contains(Key{column, row}))
                    continue;
                int end = column;
                while (end + 1 <= lastColumn && end + 1 - column < blockTiles
                       && !m_layer.tiles.contains(Key{end + 1, row}))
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
        renderBlocks(blocks, render);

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
                    if (m_layer.tiles.contains(key))
                        continue;
                    const qreal score = QPointF::dotProduct(QPointF(column + 0.5, row + 0.5) - middle, motion);
                    if (score > best) {
                        best = score;
                        ahead = key;
                    }
                }
            }
            if (ahead)
                renderBlocks({Block{ahead->column, ahead->column, ahead->row, ahead->row}}, render);
        }
    }

    painter.save();
    painter.setClipRect(exposed, Qt::IntersectClip);
    // Device pixels one to one: the tiles are opaque and copied as they are.
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_standingIn) {
        drawStandIns(painter, missing, shift, scale, device);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QPointF at(qreal(column) * tileSize + shiftX, qreal(row) * tileSize + shiftY);
            const auto tile = m_layer.tiles.constFind(Key{column, row});
            if (tile == m_layer.tiles.cend())
                continue;
            // In bands: the raster engine hands copies of many lines to its
            // helper threads, and waking them costs more than the copy.
            for (int top = 0; top < tileSize; top += workerBand)
                painter.drawImage(at + QPointF(0, top), tile->image, QRectF(0, top, tileSize, workerBand));
        }
    }
    painter.restore();
}

void ERSceneTiles::drawStandIns(QPainter &painter, const std::vector<Key> &missing, QPointF shift, qreal scale,
                                QPointF device) const
{
    // Nearest pixels, and fills a band at a time: smoothed stretching and
    // large fills are handed to the raster engine's helper threads, which
    // the workers keep busy, and the frame would wait in their queue.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The raster engine's own stretching of whole images only serves drawing
    // over (the tiles are opaque, so it gives the same picture).
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    constexpr int band = 64;
    for (const Key &key : missing) {
        const QRect place(int(key.column * tileSize + shift.x()), int(key.row * tileSize + shift.y()), tileSize,
                          tileSize);
        // A device pixel p of the view shows a stand-in's pixel
        // (p − device) / k + phase of its tiles.
        struct Span {
            int firstColumn, lastColumn, firstRow, lastRow;
        };
        const auto spanOf = [&](const Layer &layer) {
            const qreal k = scale / layer.scale;
            const auto tileOf = [&](qreal view, qreal origin, qreal phase) {
                return int(std::floor(((view - origin) / k + phase) / tileSize));
            };
            return Span{tileOf(place.left(), device.x(), layer.phase.x()),
                        tileOf(place.left() + tileSize, device.x(), layer.phase.x()),
                        tileOf(place.top(), device.y(), layer.phase.y()),
                        tileOf(place.top() + tileSize, device.y(), layer.phase.y())};
        };
        const auto covers = [&](const Layer &layer) {
            const Span span = spanOf(layer);
            for (int row = span.firstRow; row <= span.lastRow; ++row) {
                for (int column = span.firstColumn; column <= span.lastColumn; ++column) {
                    if (!layer.tiles.contains(Key{column, row}))
                        return false;
                }
            }
            return true;
        };
        // The newest stand-in that covers the place alone, else the
        // background and every stand-in, oldest first.
        auto first = m_standIns.cbegin();
        for (auto layer = m_standIns.crbegin(); layer != m_standIns.crend(); ++layer) {
            if (covers(*layer)) {
                first = layer.base() - 1;
                break;
            }
        }
        if (first == m_standIns.cbegin() && !covers(*first)) {
            for (int top = 0; top < tileSize; top += band)
                painter.fillRect(QRect(place.left(), place.top() + top, tileSize, band), m_background);
        }
        painter.save();
        painter.setClipRect(place, Qt::IntersectClip);
        for (auto layer = first; layer != m_standIns.cend(); ++layer) {
            const qreal k = scale / layer->scale;
            const auto viewOf = [&](int tile, qreal origin, qreal phase) {
                return int(std::lround((qreal(tile) * tileSize - phase) * k + origin));
            };
            const Span span = spanOf(*layer);
            for (int row = span.firstRow; row <= span.lastRow; ++row) {
                for (int column = span.firstColumn; column <= span.lastColumn; ++column) {
                    const auto tile = layer->tiles.constFind(Key{column, row});
                    if (tile == layer->tiles.cend())
                        continue;
                    const int left = viewOf(column, device.x(), layer->phase.x());
                    const int right = viewOf(column + 1, device.x(), layer->phase.x());
                    const int top = viewOf(row, device.y(), layer->phase.y());
                    const int bottom = viewOf(row + 1, device.y(), layer->phase.y());
                    // In bands, as the fill above.
                    const qreal lines = qreal(tileSize) / qreal(bottom - top); // source lines per view line
                    for (int from = std::max(top, place.top()); from < std::min(bottom, place.top() + tileSize);
                         from += band) {
                        const int to = std::min({from + band, bottom, place.top() + tileSize});
                        painter.drawImage(QRectF(left, from, right - left, to - from), tile->image,
                                          QRectF(0, (from - top) * lines, tileSize, (to - from) * lines));
                    }
                }
            }
        }
        painter.restore();
    }
}

QRect ERSceneTiles::placeOf(const Request &request) const
{
    const qreal dpr = m_devicePixelRatio > 0 ? m_devicePixelRatio : 1;
    const QRectF device(request.column * qreal(tileSize) + m_shift.x(), request.row * qreal(tileSize) + m_shift.y(),
                        tileSize, tileSize);
    const QRectF logical(device.topLeft() / dpr, device.size() / dpr);
    return logical.toAlignedRect();
}

std::vector<ERSceneTiles::Request> ERSceneTiles::takeRequests(int count)
{
    std::vector<Request> requests;
    size_t taken = 0;
    for (; taken < m_wanted.size() && int(requests.size()) < count; ++taken) {
        const Key key = m_wanted[taken];
        if (m_layer.tiles.contains(key) || m_requested.contains(key))
            continue;
        m_requested.insert(key, true);
        Request request{key.column, key.row, m_generation, m_layer.scale, m_devicePixelRatio, m_layer.phase, {}};
        if (!m_spare.empty()) {
            request.image = std::move(m_spare.back());
            m_spare.pop_back();
        }
        requests.push_back(std::move(request));
    }
    m_wanted.erase(m_wanted.begin(), m_wanted.begin() + qsizetype(taken));
    return requests;
}

void ERSceneTiles::renderRequest(Request &request, const Renderer &render)
{
    if (request.image.size() != QSize(tileSize, tileSize)
        || request.image.format() != QImage::Format_ARGB32_Premultiplied)
        request.image = QImage(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied);
    const qreal dpr = request.devicePixelRatio;
    request.image.setDevicePixelRatio(dpr);
    QPainter painter(&request.image);
    const QPointF origin(qreal(request.column) * tileSize, qreal(request.row) * tileSize);
    // In bands of few lines: the raster engine hands fills of many lines to
    // its helper threads, and on a worker the hand-off costs more than it
    // saves.
    for (int top = 0; top < tileSize; top += workerBand) {
        const QRectF area(0, top / dpr, tileSize / dpr, workerBand / dpr);
        painter.setClipRect(area);
        render(painter, request.scale, (request.phase - origin) / dpr, area.adjusted(0, 0, overdraw, overdraw));
    }
}

bool ERSceneTiles::deliver(Request request)
{
    const Key key{request.column, request.row};
    request.image.setDevicePixelRatio(1);
    const bool current = request.generation == m_generation && !m_layer.tiles.contains(key)
                         && request.image.size() == QSize(tileSize, tileSize);
    if (request.generation == m_generation)
        m_requested.remove(key);
    // Room from a stand-in first, else from a tile the last frame did not show.
    if (current && tileCount() >= maxTiles() && evict().isNull())
        return false;
    if (!current) {
        if (tileCount() + qsizetype(m_spare.size()) < maxTiles() && !request.image.isNull())
            m_spare.push_back(std::move(request.image));
        return false;
    }
    m_layer.tiles.insert(key, Tile{std::move(request.image), m_frame});
    return true;
}

void ERSceneTiles::renderBlocks(const std::vector<Block> &blocks, const Renderer &render)
{
    // A job draws a band of workerBand lines across its block into a picture
    // of its thread's own and copies it into the block's tiles: the jobs are
    // many and even, and no fill of a band is tall enough for the raster
    // engine to hand it to its own helper threads, whose hand-off costs more
    // than it saves. Each band is drawn at its block's offset, moved by whole
    // device lines, so the picture does not depend on which thread drew what.
    struct Target {
        Key key;
        QImage image;
    };
    std::vector<Target> targets;
    std::vector<std::function<void()>> jobs;
    const qreal dpr = m_devicePixelRatio;
    const qreal scale = m_layer.scale;
    bool full = false; // the budget holds no more: the rest is drawn next frame
    for (const Block &block : blocks) {
        const int columns = block.lastColumn - block.firstColumn + 1;
        const int rows = block.lastRow - block.firstRow + 1;
        // The block's tiles' pixels by row, then column; none past the budget.
        std::vector<uchar *> pixels;
        for (int row = block.firstRow; row <= block.lastRow; ++row) {
            for (int column = block.firstColumn; column <= block.lastColumn; ++column) {
                QImage image = full ? QImage() : takeImage();
                full = image.isNull();
                if (!full && (image.size() != QSize(tileSize, tileSize)
                              || image.format() != QImage::Format_ARGB32_Premultiplied))
                    image = QImage(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied);
                pixels.push_back(full ? nullptr : image.bits());
                if (!full)
                    targets.push_back({Key{column, row}, std::move(image)});
            }
        }
        if (pixels.front() == nullptr)
            break;
        const QPointF origin(qreal(block.firstColumn) * tileSize, qreal(block.firstRow) * tileSize);
        const QPointF offset = (m_layer.phase - origin) / dpr;
        for (int top = 0; top < rows * tileSize; top += workerBand) {
            const auto row = pixels.cbegin() + (top / tileSize) * columns;
            if (std::all_of(row, row + columns, [](const uchar *tile) { return tile == nullptr; }))
                break;
            jobs.push_back([pixels, columns, top, dpr, scale, offset, &render] {
                thread_local QImage scratch;
                if (scratch.isNull())
                    scratch = QImage(blockTiles * tileSize, workerBand, QImage::Format_ARGB32_Premultiplied);
                QImage band(scratch.bits(), columns * tileSize, workerBand, scratch.bytesPerLine(),
                            QImage::Format_ARGB32_Premultiplied);
                band.setDevicePixelRatio(dpr);
                {
                    // The band's own coordinates, without a transformation:
                    // what is drawn is placed as in a picture drawn whole.
                    QPainter painter(&band);
                    const QRectF clip(0, 0, columns * tileSize / dpr, workerBand / dpr);
                    painter.setClipRect(clip);
                    render(painter, scale, offset - QPointF(0, top / dpr), clip.adjusted(0, 0, overdraw, overdraw));
                }
                const int row = top / tileSize;
                const int firstLine = top % tileSize;
                for (int column = 0; column < columns; ++column) {
                    uchar *const tile = pixels[size_t(row * columns + column)];
                    if (!tile)
                        continue;
                    for (int line = 0; line < workerBand; ++line)
                        std::memcpy(tile + qsizetype(firstLine + line) * tileBytesPerLine,
                                    band.constScanLine(line) + column * tileBytesPerLine, tileBytesPerLine);
                }
            });
        }
    }
    if (m_parallel) {
        m_parallel(jobs);
    } else {
        for (const std::function<void()> &job : jobs)
            job();
    }
    for (Target &target : targets) {
        m_layer.tiles.insert(target.key, Tile{std::move(target.image), m_frame});
        ++m_drawnInFrame;
    }
}
