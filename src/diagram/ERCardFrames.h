#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include <array>

class QPainter;

// The frames of the table cards (shadow, background, header band with its
// dot, outline) at one scale, pixel ratio and set of colours, kept as
// pictures: a top part down to just below the header and a bottom part with
// the lower corners, each per quarter of a device pixel at which the card's
// edge falls, and a slice of the straight middle per horizontal quarter,
// repeated between them. A card's frame is then a few blits on whole device
// pixels instead of antialiased paths and gradients, which the raster engine
// would partly hand to its helper threads. The frame lands within an eighth
// of a device pixel of the card's exact place; otherwise the picture is the
// one drawn directly.
//
// Kept per thread (cards are drawn on the interface thread and on the
// canvas's workers); the pictures are forgotten when the scale, the pixel
// ratio, the card's width or a colour changes.
class ERCardFrames {
public:
    static constexpr int phases = 4;             // places per device pixel, along each axis
    static constexpr qreal maxWidthPixels = 400; // wider cards are drawn directly
    static constexpr int sliceRows = 64;

    static ERCardFrames &forThisThread();

    // Draws the frame of the card `card` (painter coordinates) at `scale`,
    // as far as it shows in `visible` (everything when empty). Whether it
    // did: cards too wide, too short or drawn through a transformation are
    // left to the caller to draw directly.
    bool draw(QPainter &painter, const QRectF &card, qreal scale, QColor accent, const QRectF &visible = QRectF());
    qsizetype memoryBytes() const;

private:
    struct Key {
        qreal scale = -1;
        qreal devicePixelRatio = -1;
        qreal width = -1;
        QColor accent;
        QColor background;
        QColor header;
        friend bool operator==(const Key &, const Key &) = default;
    };

    void reset(const Key &key);
    QImage render(int rows, qreal left, qreal top, qreal bottom) const;
    const QImage &topPart(int column, int row);
    const QImage &bottomPart(int column, int row);
    const QImage &middlePart(int column);

    Key m_key;
    int m_margin = 0;     // device pixels around the card that its shadow and outline reach
    int m_topRows = 0;    // rows of the top part below the card's top edge
    int m_bottomRows = 0; // rows of the bottom part above the card's bottom edge
    int m_columns = 0;    // width of the pictures
    qreal m_tall = 0;     // height of the cards drawn for the pictures, device pixels
    std::array<QImage, phases * phases> m_tops;
    std::array<QImage, phases * phases> m_bottoms;
    std::array<QImage, phases> m_middles;
};
