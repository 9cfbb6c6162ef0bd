#pragma once

#include "diagram/CanvasGridBackground.h"
#include "diagram/EREdgeLayer.h"
#include "diagram/ERNode.h"
#include "diagram/ERScene.h"
#include "diagram/ERSceneTiles.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <memory>
#include <optional>

class ERDiagramViewModel;
class ERZoomControls;

// The diagram canvas: a dotted background that pans when dragged, the
// foreign-key edges, one card per table, and the zoom box. A drag or a pinch
// is drawn live (dragDelta, magnifyDelta) and reaches the model when it ends;
// dragging a card moves its node on every step and stores the layout once,
// when the drag ends. The scroll wheel pans, or with Ctrl held zooms about
// the pointer. Ctrl++ (also Ctrl+=) and Ctrl+- zoom as the zoom box's
// buttons do, while the canvas shows in the active window.
//
// At a new scale (a zoom step, a pinch update) the picture of the scales
// shown before stands in, stretched, while the canvas's workers draw the
// tiles of the new scale, nearest the pointer first, from a copy of the
// model's data; each frame shows those that arrived. The workers end with
// the canvas. A frame with nothing to stand in for its missing tiles draws
// them itself, with as many helper threads as there are workers; the
// helpers' part of the frame ends with the frame.
class ERCanvasView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal panMinimumDistance = 4;
    static constexpr qreal cardDragMinimumDistance = 3;
    static constexpr qreal pinchMinimumChange = 0.01;
    // Wheels without pixel deltas report 120 units per notch; one notch pans
    // this many points (and zooms by 1.002 to this power with Ctrl).
    static constexpr qreal wheelNotchDistance = 40;
    static constexpr qreal zoomBoxMargin = 12;
    static constexpr qreal wheelZoomBase = 1.002;

    explicit ERCanvasView(ERDiagramViewModel *viewModel, QWidget *parent = nullptr);
    ~ERCanvasView() override;

    ERDiagramViewModel *viewModel() const { return m_viewModel; }
    ERZoomControls *zoomControls() const { return m_zoomControls; }

    QSizeF dragDelta() const { return m_dragDelta; }
    qreal magnifyDelta() const { return m_magnifyDelta; }
    QPointF liveOffset() const;
    qreal liveScale() const;
    const QHash<QString, QPointF> &nodeDragOrigins() const { return m_nodeDragOrigins; }

    // Pans by (dx, dy), or with Ctrl zooms by 1.002^dy about `location`.
    void handleScroll(qreal dx, qreal dy, QPointF location, Qt::KeyboardModifiers modifiers);
    void viewportSizeChanged(QSizeF size);
    void zoomFromCenter(qreal factor);
    // Steps of a card drag: the translation since the press.
    void nodeDragChanged(QSizeF translation, const QString &tableName);
    void nodeDragEnded(const QString &tableName);
    // A drag that stops without ending: the node stays where the last step
    // put it, nothing is stored, and the next drag starts from there.
    void nodeDragCancelled(const QString &tableName);

    // Where the card of a node is drawn at the live scale and offset; nothing
    // for a node whose table is not in the schema.
    std::optional<QRectF> cardRect(const ERNode &node) const;
    // The table of the topmost card under a canvas point, or an empty text.
    QString cardAt(QPointF point) const;

    // Memory held by the pictures the canvas keeps between frames.
    qsizetype cacheBytes() const;
    // Whether the last frame showed a stretched picture in place of tiles
    // still being drawn.
    bool isSharpening() const { return m_tiles.sharpening(); }
    // Tiles the last frame drew itself, not counting those the workers drew.
    int tilesDrawnInLastFrame() const { return m_tiles.tilesDrawnInLastFrame(); }
    // Tiles being drawn by the workers.
    int tilesInHand() const { return m_tilesInHand; }

    // Draws background, edges and cards of the `exposed` part.
    void paintCanvas(QPainter &painter, const QRectF &exposed);
    // Draws background, edges and cards into `area` with the diagram at
    // `scale` and `offset`, without keeping anything.
    void paintScene(QPainter &painter, qreal scale, QPointF offset, const QRectF &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class Drag { none, pending, panning, card };

    void handleNativeGesture(class QNativeGestureEvent *event);
    void dragMoved(QPointF position);
    void cancelDrag();
    void placeZoomControls();
    void nodesChanged();
    const std::shared_ptr<const ERScene> &scene();
    // Hands the tiles the last frame missed to idle workers.
    void dispatchTiles();
    void tileDrawn(ERSceneTiles::Request request);
    // Runs `jobs` on helper threads and on this thread; returns once all
    // have run.
    void runInParallel(const std::vector<std::function<void()>> &jobs);

    QPointer<ERDiagramViewModel> m_viewModel;
    ERZoomControls *m_zoomControls;
    CanvasGridBackground m_grid;
    EREdgeLayer m_edges;
    ERSceneTiles m_tiles;
    QList<ERNode> m_drawnNodes; // the nodes as the tiles show them

    QSizeF m_dragDelta{0, 0};
    qreal m_magnifyDelta = 1;
    QHash<QString, QPointF> m_nodeDragOrigins;

    Drag m_drag = Drag::none;
    QPointF m_pressPosition;
    QString m_pressedCard;

    bool m_pinchBegun = false;
    qreal m_pinchMagnification = 1;

    std::shared_ptr<const ERScene> m_scene; // made again after every change of the model
    QPointF m_focus;                        // where tiles are drawn first after a zoom
    int m_tilesInHand = 0;
    QThreadPool m_workers; // last: its jobs end before anything else goes
};
