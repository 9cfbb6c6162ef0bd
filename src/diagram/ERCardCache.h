#pragma once

#include <QCache>
#include <QHashFunctions>
#include <QPixmap>
#include <QPointF>
#include <QString>

class QPainter;
class ERNodeView;
struct TableSchema;

// Rendered table cards of the current scale, so that panning and zooming blit
// pictures instead of rasterising shapes and laying out text.
//
// A card is drawn at its position rounded to a quarter device pixel. Its
// frame (everything but the texts) is rendered once per column count and
// sub-pixel position and shared by all tables alike; the texts are added per
// table. A change of scale drops everything; while the scale changes from
// frame to frame (zooming) cards are placed on whole device pixels and texts
// are painted directly over the shared frames; from the second frame at one
// scale on, cards sit at their exact quarter-pixel positions again and whole
// cards are kept.
class ERCardCache {
public:
    static constexpr int phases = 4; // sub-pixel positions per device pixel and axis

    ERCardCache();

    // Called once per frame before its cards are drawn.
    void beginFrame(qreal scale, qreal devicePixelRatio);
    // Draws the card of `table` at `scale` with its top-left at `topLeft`
    // (device-independent pixels, painter without transformation).
    void draw(QPainter &painter, const TableSchema &table, qreal scale, QPointF topLeft);
    void clear();
    // Memory held by the rendered pictures.
    qsizetype memoryBytes() const { return (m_frames.totalCost() + m_cards.totalCost()) * 1024; }
    // Whether the last frame placed cards on whole pixels (it was drawn at a
    // new scale); drawing the same view once more places them exactly.
    bool lastFrameApproximate() const { return m_approximate; }

private:
    struct Key {
        QString table;
        qint64 columns = 0;
        int phaseX = 0;
        int phaseY = 0;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.table, key.columns, key.phaseX, key.phaseY);
        }
    };
    struct Picture {
        QPixmap pixmap;
        int margin = 0; // device pixels between the picture's edge and the card
    };

    const Picture *frame(const ERNodeView &view, qint64 columns, int phaseX, int phaseY);
    static qsizetype cost(const QPixmap &pixmap);

    QCache<Key, Picture> m_frames; // keyed without table name
    QCache<Key, Picture> m_cards;
    qreal m_scale = -1;
    qreal m_devicePixelRatio = -1;
    bool m_stable = false;
    bool m_approximate = false;
};
