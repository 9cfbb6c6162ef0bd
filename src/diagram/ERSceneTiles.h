#pragma once

#include <QHash>
#include <QHashFunctions>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;

// The canvas's picture (background, edges and cards) kept in square tiles of
// device pixels that are anchored to the diagram, so that panning blits what
// was drawn before and draws only the part that comes into view.
//
// Tiles hold the picture of one scale and pixel ratio; another scale or
// ratio starts afresh. The diagram is drawn into the tiles at the fraction
// of a device pixel at which the first frame of the scale showed it; later
// frames place the tiles on whole device pixels, so a pan by a fraction of a
// pixel shows the picture up to half a device pixel from its exact place.
// The tiles of a frame that would not fit the memory budget are not kept:
// such a frame is drawn directly. Missing tiles are drawn a block of a few
// at a time into one picture and copied out; pictures of forgotten tiles are
// reused for new ones rather than given back, as fresh memory costs more to
// touch than to copy into.
//
// While the view moves, a frame that found all its tiles draws one tile of
// the ring around the view ahead of the motion, so that the tiles that come
// into view next are mostly ready and no single frame draws a whole strip.
class ERSceneTiles {
public:
    static constexpr int tileSize = 256; // device pixels
    static constexpr qsizetype budgetBytes = qsizetype(96) * 1024 * 1024;
    static constexpr int blockTiles = 4; // most tiles a block spans along each axis

    // Draws the scene into `painter` with the diagram at `scale` and
    // `offset` in the painter's coordinates: scale, offset and the area
    // drawn into, in the same coordinates.
    using Renderer = std::function<void(QPainter &painter, qreal scale, QPointF offset, const QRectF &area)>;

    // Draws the `exposed` part of the view of the diagram at `scale` and `offset`.
    void draw(QPainter &painter, const QRectF &exposed, qreal scale, QPointF offset, const Renderer &render);
    void clear();
    // Forgets the tiles that show any of `area` (diagram coordinates).
    void invalidate(const QRectF &area);
    qsizetype memoryBytes() const;

private:
    struct Key {
        int column = 0;
        int row = 0;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.column, key.row); }
    };

    struct Tile {
        QImage image;
        quint64 used = 0; // frame in which it was last drawn
    };

    void renderTiles(int firstColumn, int lastColumn, int firstRow, int lastRow, const Renderer &render);
    // A picture for a new tile: a spare one, or that of the tile drawn least
    // recently before this frame; none when every tile belongs to this frame.
    QImage takeImage();
    static qsizetype maxTiles();

    QHash<Key, Tile> m_tiles;
    std::vector<QImage> m_spare;
    QImage m_block;
    quint64 m_frame = 0;
    qreal m_scale = -1;
    qreal m_devicePixelRatio = -1;
    QPointF m_phase; // device-pixel fraction at which the diagram is drawn into the tiles
    QPointF m_shift; // where the last frame put the tiles' origin on the device
};
