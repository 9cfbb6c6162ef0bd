#pragma once

#include <QColor>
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
// Tiles hold the picture of one scale and pixel ratio. The diagram is drawn
// into the tiles at the fraction of a device pixel at which the first frame
// of the scale showed it; later frames place the tiles on whole device
// pixels, so a pan by a fraction of a pixel shows the picture up to half a
// device pixel from its exact place. The tiles of a frame that would not fit
// the memory budget are not kept: such a frame is drawn directly. Missing
// tiles are drawn a block of a few at a time, as if into one picture, in
// bands of a few lines across the block that are copied out; pictures of
// forgotten tiles are reused for new ones rather than given back, as fresh
// memory costs more to touch than to copy into.
//
// At a new scale the tiles of the scales shown before stay for a while as
// stand-ins: a frame that misses tiles of its scale shows the older ones
// stretched in their place, at once, and leaves the missing tiles to be drawn
// away from the frame (requests, nearest the focus first, delivered back).
// Once the view holds only tiles of its own scale, the stand-ins go. Without
// stand-ins a frame draws its missing tiles itself.
//
// While the view moves, a frame that found all its tiles draws one tile of
// the ring around the view ahead of the motion, so that the tiles that come
// into view next are mostly ready and no single frame draws a whole strip.
//
// Given a way to run jobs on several threads, a frame draws the bands of its
// missing tiles on as many at once as the runner allows; the picture is the
// same, pixel for pixel, whichever thread draws which band.
class ERSceneTiles {
public:
    static constexpr int tileSize = 256; // device pixels
    static constexpr qsizetype budgetBytes = qsizetype(96) * 1024 * 1024;
    static constexpr int blockTiles = 4; // most tiles a block spans along each axis
    static constexpr int maxStandInScales = 2;
    static constexpr int workerBand = 64; // device lines drawn or copied at a time
    // Points beyond a picture's right and bottom edges that its renderer is
    // asked to draw (clipped): the dot grid draws only the dots whose centres
    // lie in the area, and a dot just past an edge reaches into the picture.
    static constexpr qreal overdraw = 2;

    // Draws the scene into `painter` with the diagram at `scale` and
    // `offset` in the painter's coordinates: scale, offset and the area
    // drawn into, in the same coordinates. The painter is clipped to the
    // picture; the area may reach overdraw points beyond it.
    using Renderer = std::function<void(QPainter &painter, qreal scale, QPointF offset, const QRectF &area)>;
    // Runs every job, some of them at once on other threads, and returns
    // once all have run.
    using Parallel = std::function<void(const std::vector<std::function<void()>> &jobs)>;

    // One tile to be drawn away from the frame, and its picture once drawn.
    struct Request {
        int column = 0;
        int row = 0;
        quint64 generation = 0;
        qreal scale = 1;
        qreal devicePixelRatio = 1;
        QPointF phase;
        QImage image; // drawn into; may come without a picture to reuse
    };

    // Draws the `exposed` part of the view of the diagram at `scale` and
    // `offset`; `focus` (same coordinates) is where the user looks, whose
    // missing tiles are requested first.
    void draw(QPainter &painter, const QRectF &exposed, qreal scale, QPointF offset, const Renderer &render,
              QPointF focus = QPointF());
    // Up to `count` of the tiles the last frame missed, nearest its focus
    // first; each is requested once until it is delivered or the tiles change.
    std::vector<Request> takeRequests(int count);
    // Draws the tile of a request into its picture: safe on any thread when
    // `render` is.
    static void renderRequest(Request &request, const Renderer &render);
    // Keeps the tile of a drawn request unless the tiles changed since it
    // was requested; whether it was kept.
    bool deliver(Request request);

    // With a runner, frames draw the bands of their missing tiles through
    // it, and `render` is called on several threads at once.
    void setParallel(Parallel parallel) { m_parallel = std::move(parallel); }

    // The part of the painter's coordinates that the view shows: a frame
    // that paints only a part of it asks for every tile the view misses.
    void setView(const QRectF &view) { m_view = view; }
    // Where the tile of a request shows in the view (painter coordinates, on
    // whole points), as of the last frame.
    QRect placeOf(const Request &request) const;
    // The colour shown where neither tiles nor stand-ins cover the view.
    void setBackground(QColor color) { m_background = color; }
    // Whether the last frame showed stand-ins for tiles still to be drawn.
    bool sharpening() const { return m_standingIn; }
    // Tiles the last frame drew itself.
    int tilesDrawnInLastFrame() const { return m_drawnInFrame; }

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

    // The tiles of one scale.
    struct Layer {
        QHash<Key, Tile> tiles;
        qreal scale = -1;
        QPointF phase; // device-pixel fraction at which the diagram is drawn into the tiles
    };

    // Missing tiles drawn together into one picture, whose origin is the
    // offset at which they are drawn.
    struct Block {
        int firstColumn;
        int lastColumn;
        int firstRow;
        int lastRow;
    };

    // Draws the blocks into new tiles of the frame, through the runner when
    // there is one.
    void renderBlocks(const std::vector<Block> &blocks, const Renderer &render);
    // A picture for a new tile: a spare one, or one taken from a stand-in,
    // or that of the tile drawn least recently before this frame; none when
    // every tile belongs to this frame.
    QImage takeImage();
    // The picture of a tile forgotten to make room: a stand-in's, else the
    // one drawn least recently before this frame; none when every tile
    // belongs to this frame.
    QImage evict();
    void dropStandIns();
    void forget(Layer &layer, const QRectF &area);
    void drawStandIns(QPainter &painter, const std::vector<Key> &missing, QPointF shift, qreal scale,
                      QPointF device) const;
    qsizetype tileCount() const;
    static qsizetype maxTiles();

    Layer m_layer;
    std::vector<Layer> m_standIns; // oldest first
    std::vector<QImage> m_spare;
    Parallel m_parallel;
    quint64 m_frame = 0;
    quint64 m_generation = 0; // changes whenever requested tiles would no longer fit
    qreal m_devicePixelRatio = -1;
    QPointF m_shift; // where the last frame put the tiles' origin on the device
    std::vector<Key> m_wanted; // missing in the last frame, nearest the focus first
    QHash<Key, bool> m_requested;
    QColor m_background = Qt::black;
    QRectF m_view;
    bool m_standingIn = false;
    int m_drawnInFrame = 0;
};
