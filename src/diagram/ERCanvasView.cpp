#include "diagram/ERCanvasView.h"

#include "diagram/CanvasGridBackground.h"
#include "diagram/ERDiagramViewModel.h"
#include "diagram/EREdgeLayer.h"
#include "diagram/ERNodeView.h"
#include "diagram/ERScene.h"
#include "diagram/ERZoomControls.h"
#include "ui/ThemeColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSemaphore>
#include <QShortcut>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

qreal distance(QPointF p)
{
    return std::hypot(p.x(), p.y());
}

// Draws on a thread other than the interface thread: the edge layer and the
// grid keep pictures between calls, one of each per thread.
void paintOffThread(const ERScene &scene, QPainter &painter, qreal s, QPointF offset, const QRectF &area)
{
    thread_local EREdgeLayer edges;
    thread_local CanvasGridBackground grid;
    scene.paint(painter, s, offset, area, edges, grid);
}

} // namespace

ERCanvasView::ERCanvasView(ERDiagramViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_zoomControls(new ERZoomControls(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QPalette background = palette();
    background.setColor(QPalette::Window, ThemeColors::canvasBackground());
    setPalette(background);

    const auto redraw = [this] { update(); };
    m_drawnNodes = viewModel->nodes();
    connect(viewModel, &ERDiagramViewModel::nodesChanged, this, &ERCanvasView::nodesChanged);
    connect(viewModel, &ERDiagramViewModel::edgesChanged, this, [this] {
        m_scene.reset();
        m_tiles.clear();
        update();
    });
    connect(viewModel, &ERDiagramViewModel::offsetChanged, this, redraw);
    connect(viewModel, &ERDiagramViewModel::scaleChanged, this, [this] {
        m_zoomControls->setScale(m_viewModel->scale());
        placeZoomControls();
        update();
    });
    connect(m_zoomControls, &ERZoomControls::zoomOutClicked, this, [this] { zoomFromCenter(0.8); });
    connect(m_zoomControls, &ERZoomControls::zoomInClicked, this, [this] { zoomFromCenter(1.25); });
    // The zoom keys act as the zoom box's buttons, wherever the focus is in
    // the window while the canvas shows. Ctrl+= is the key of "+" without Shift.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)})
        connect(new QShortcut(keys, this), &QShortcut::activated, m_zoomControls, &ERZoomControls::zoomInClicked);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), this), &QShortcut::activated, m_zoomControls,
            &ERZoomControls::zoomOutClicked);
    m_zoomControls->setScale(viewModel->scale());
    placeZoomControls();
    // All processors but the interface thread's: while the workers sharpen
    // a view, that thread only copies stretched stand-ins, and the workers
    // draw in bands too small for the raster engine's own helpers.
    m_workers.setMaxThreadCount(std::max(QThread::idealThreadCount() - 1, 1));
    m_tiles.setParallel([this](const std::vector<std::function<void()>> &jobs) { runInParallel(jobs); });
}

ERCanvasView::~ERCanvasView()
{
    m_workers.clear();
    m_workers.waitForDone();
}

QPointF ERCanvasView::liveOffset() const
{
    return m_viewModel->offset() + QPointF(m_dragDelta.width(), m_dragDelta.height());
}

qreal ERCanvasView::liveScale() const
{
    return std::clamp(m_viewModel->scale() * m_magnifyDelta, ERDiagramViewModel::minScale,
                      ERDiagramViewModel::maxScale);
}

void ERCanvasView::handleScroll(qreal dx, qreal dy, QPointF location, Qt::KeyboardModifiers modifiers)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    if (modifiers & Qt::ControlModifier) {
        m_focus = location;
        m_viewModel->zoom(std::pow(wheelZoomBase, dy), location);
        return;
    }
    m_viewModel->setOffset(m_viewModel->offset() + QPointF(dx, dy));
}

void ERCanvasView::viewportSizeChanged(QSizeF size)
{
    m_viewModel->setLastViewportSize(size);
    // Exactly the untouched view (QPointF's == is fuzzy): once zoomed or
    // panned, however little, a resize leaves the view alone.
    const QPointF offset = m_viewModel->offset();
    if (m_viewModel->scale() == 1 && offset.x() == 0 && offset.y() == 0)
        m_viewModel->fitToView(size);
}

void ERCanvasView::zoomFromCenter(qreal factor)
{
    const QSizeF size = m_viewModel->lastViewportSize();
    m_focus = QPointF(size.width() / 2, size.height() / 2);
    m_viewModel->zoom(factor, m_focus);
}

void ERCanvasView::nodeDragChanged(QSizeF translation, const QString &tableName)
{
    auto origin = m_nodeDragOrigins.constFind(tableName);
    if (origin == m_nodeDragOrigins.cend()) {
        const auto &nodes = m_viewModel->nodes();
        const auto node = std::find_if(nodes.cbegin(), nodes.cend(),
                                       [&tableName](const ERNode &n) { return n.tableName == tableName; });
        if (node == nodes.cend())
            return;
        origin = m_nodeDragOrigins.insert(tableName, node->position);
    }
    const qreal s = liveScale();
    m_viewModel->moveNode(tableName, QPointF(origin->x() + translation.width() / s,
                                             origin->y() + translation.height() / s));
}

void ERCanvasView::nodeDragEnded(const QString &tableName)
{
    m_nodeDragOrigins.remove(tableName);
    m_viewModel->saveLayout();
}

void ERCanvasView::nodeDragCancelled(const QString &tableName)
{
    m_nodeDragOrigins.remove(tableName);
}

std::optional<QRectF> ERCanvasView::cardRect(const ERNode &node) const
{
    const TableSchema *table = m_viewModel->table(node.tableName);
    if (!table)
        return std::nullopt;
    const qreal s = liveScale();
    const QPointF offset = liveOffset();
    const QPointF centre(offset.x() + s * (node.position.x() + ERNode::width / 2),
                         offset.y() + s * (node.position.y() + node.height() / 2));
    const QSizeF size = ERNodeView(*table, s).size();
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

QString ERCanvasView::cardAt(QPointF point) const
{
    const auto &nodes = m_viewModel->nodes();
    for (auto node = nodes.crbegin(); node != nodes.crend(); ++node) {
        const auto rect = cardRect(*node);
        if (rect && rect->contains(point))
            return node->tableName;
    }
    return {};
}

qsizetype ERCanvasView::cacheBytes() const
{
    return m_tiles.memoryBytes() + m_grid.memoryBytes() + m_edges.memoryBytes();
}

void ERCanvasView::nodesChanged()
{
    const QList<ERNode> &nodes = m_viewModel->nodes();
    // A card drag moves one node at a time: forget only the tiles under its
    // card and its edges, before and after the move. Anything else redraws all.
    constexpr qsizetype maxMoved = 8;
    QList<qsizetype> moved;
    bool all = nodes.size() != m_drawnNodes.size();
    for (qsizetype i = 0; !all && i < nodes.size(); ++i) {
        const ERNode &now = nodes.at(i);
        const ERNode &before = m_drawnNodes.at(i);
        if (now.tableName != before.tableName || now.columnCount != before.columnCount)
            all = true;
        else if (now.position.x() != before.position.x() || now.position.y() != before.position.y())
            all = (moved.append(i), moved.size() > maxMoved);
    }
    if (all) {
        m_tiles.clear();
    } else if (!moved.isEmpty()) {
        const qreal s = liveScale();
        // Shadows and 1-point lines reach beyond a node; curves bend out by
        // at least their smallest control distance, in viewport points.
        const qreal cardReach = ERNodeView::shadowRadius + ERNodeView::shadowDrop + 2 / s;
        const qreal edgeReach = (EREdgeLayer::minControlDistance + EREdgeLayer::dotDiameter + 2) / s;
        QHash<QString, qsizetype> index;
        for (qsizetype i = 0; i < nodes.size(); ++i)
            index.insert(nodes.at(i).tableName, i);
        const auto extent = [&](qsizetype i) { return nodes.at(i).rect() | m_drawnNodes.at(i).rect(); };
        for (const qsizetype i : std::as_const(moved)) {
            m_tiles.invalidate(extent(i).adjusted(-cardReach, -cardReach, cardReach, cardReach));
            const QString &name = nodes.at(i).tableName;
            for (const EREdge &edge : m_viewModel->edges()) {
                if (edge.fromTable != name && edge.toTable != name)
                    continue;
                const qsizetype from = index.value(edge.fromTable, -1);
                const qsizetype to = index.value(edge.toTable, -1);
                if (from < 0 || to < 0)
                    continue;
                m_tiles.invalidate((extent(from) | extent(to)).adjusted(-edgeReach, -edgeReach, edgeReach, edgeReach));
            }
        }
    }
    m_drawnNodes = nodes;
    m_scene.reset();
    update();
}

const std::shared_ptr<const ERScene> &ERCanvasView::scene()
{
    if (!m_scene)
        m_scene = std::make_shared<const ERScene>(*m_viewModel, ThemeColors::accent());
    return m_scene;
}

void ERCanvasView::dispatchTiles()
{
    const int idle = m_workers.maxThreadCount() - m_tilesInHand;
    if (idle <= 0)
        return;
    for (ERSceneTiles::Request &request : m_tiles.takeRequests(idle)) {
        ++m_tilesInHand;
        // The job holds the scene it draws; the canvas waits for its jobs
        // before it goes, so `this` outlives every job.
        m_workers.start([this, drawn = scene(), request = std::move(request)]() mutable {
            ERSceneTiles::renderRequest(request, [&](QPainter &painter, qreal s, QPointF offset, const QRectF &area) {
                paintOffThread(*drawn, painter, s, offset, area);
            });
            QMetaObject::invokeMethod(
                this, [this, request = std::move(request)]() mutable { tileDrawn(std::move(request)); },
                Qt::QueuedConnection);
        });
    }
}

void ERCanvasView::tileDrawn(ERSceneTiles::Request request)
{
    --m_tilesInHand;
    // Only the tile's place is painted again; a tile that came too late is
    // asked for again by the next frame.
    const QRect place = m_tiles.placeOf(request);
    if (m_tiles.deliver(std::move(request)))
        update(place);
    else if (m_tiles.sharpening())
        update();
    dispatchTiles();
}

void ERCanvasView::runInParallel(const std::vector<std::function<void()>> &jobs)
{
    // As many helpers as the canvas has workers, in the application's
    // global pool: the raster engine hands large fills of a thread outside
    // that pool to it, and on many small cards the hand-off costs more than
    // it saves; a thread of the pool draws its fills itself.
    //
    // Every thread takes the next job not taken yet. A helper may start late,
    // behind other work of the pool: this thread then takes what is left and
    // waits only for the jobs a helper has begun. A helper that starts after
    // the frame finds nothing to take and touches only the shared counters.
    struct Shared {
        std::atomic<size_t> next{0};
        QSemaphore done;
        const std::vector<std::function<void()>> *jobs = nullptr;
        size_t count = 0;
    };
    const auto shared = std::make_shared<Shared>();
    shared->jobs = &jobs;
    shared->count = jobs.size();
    const size_t others = jobs.empty() ? 0 : jobs.size() - 1; // this thread takes one at least
    const int helpers = int(std::min(size_t(m_workers.maxThreadCount()), others));
    for (int i = 0; i < helpers; ++i) {
        QThreadPool::globalInstance()->start([shared] {
            for (size_t job; (job = shared->next.fetch_add(1)) < shared->count;) {
                (*shared->jobs)[job]();
                shared->done.release();
            }
        });
    }
    int own = 0;
    for (size_t job; (job = shared->next.fetch_add(1)) < shared->count; ++own)
        jobs[job]();
    shared->done.acquire(int(jobs.size()) - own);
}

void ERCanvasView::paintCanvas(QPainter &painter, const QRectF &exposed)
{
    m_tiles.setBackground(ThemeColors::canvasBackground());
    m_tiles.setView(QRectF(rect()));
    // The frame's tiles may be drawn on helper threads too: each thread draws
    // the same scene with edge layer and grid of its own.
    const ERScene *drawn = scene().get();
    m_tiles.draw(
        painter, exposed, liveScale(), liveOffset(),
        [this, drawn](QPainter &target, qreal scale, QPointF offset, const QRectF &area) {
            if (QThread::currentThread() == thread())
                drawn->paint(target, scale, offset, area, m_edges, m_grid);
            else
                paintOffThread(*drawn, target, scale, offset, area);
        },
        m_focus);
    dispatchTiles();
}

void ERCanvasView::paintScene(QPainter &painter, qreal s, QPointF offset, const QRectF &area)
{
    scene()->paint(painter, s, offset, area, m_edges, m_grid);
}

void ERCanvasView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintCanvas(painter, event->rect());
}

void ERCanvasView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeZoomControls();
    viewportSizeChanged(QSizeF(size()));
}

void ERCanvasView::placeZoomControls()
{
    m_zoomControls->adjustSize();
    const QSize box = m_zoomControls->sizeHint();
    m_zoomControls->setGeometry(int(width() - zoomBoxMargin) - box.width(),
                                int(height() - zoomBoxMargin) - box.height(), box.width(), box.height());
    m_zoomControls->raise();
}

void ERCanvasView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag != Drag::none) {
        event->ignore();
        return;
    }
    m_drag = Drag::pending;
    m_pressPosition = event->position();
    m_pressedCard = cardAt(m_pressPosition);
    event->accept();
}

void ERCanvasView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::none || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    dragMoved(event->position());
    event->accept();
}

void ERCanvasView::dragMoved(QPointF position)
{
    const QPointF translation = position - m_pressPosition;
    if (m_drag == Drag::pending) {
        if (!m_pressedCard.isEmpty() && distance(translation) >= cardDragMinimumDistance)
            m_drag = Drag::card;
        else if (m_pressedCard.isEmpty() && distance(translation) >= panMinimumDistance)
            m_drag = Drag::panning;
        else
            return;
    }
    if (m_drag == Drag::card) {
        nodeDragChanged(QSizeF(translation.x(), translation.y()), m_pressedCard);
    } else if (m_drag == Drag::panning) {
        m_dragDelta = QSizeF(translation.x(), translation.y());
        update();
    }
}

void ERCanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::none) {
        event->ignore();
        return;
    }
    dragMoved(event->position());
    const Drag drag = m_drag;
    m_drag = Drag::none;
    if (drag == Drag::card) {
        nodeDragEnded(m_pressedCard);
    } else if (drag == Drag::panning) {
        const QPointF translation(m_dragDelta.width(), m_dragDelta.height());
        m_dragDelta = QSizeF(0, 0);
        m_viewModel->setOffset(m_viewModel->offset() + translation);
        update();
    }
    m_pressedCard.clear();
    event->accept();
}

void ERCanvasView::cancelDrag()
{
    const Drag drag = m_drag;
    m_drag = Drag::none;
    if (drag == Drag::card)
        nodeDragCancelled(m_pressedCard);
    m_pressedCard.clear();
    if (m_dragDelta != QSizeF(0, 0)) {
        m_dragDelta = QSizeF(0, 0);
        update();
    }
}

void ERCanvasView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_drag != Drag::none) {
        cancelDrag();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ERCanvasView::hideEvent(QHideEvent *event)
{
    cancelDrag();
    QWidget::hideEvent(event);
}

void ERCanvasView::wheelEvent(QWheelEvent *event)
{
    const QPointF delta = !event->pixelDelta().isNull()
                              ? QPointF(event->pixelDelta())
                              : QPointF(event->angleDelta()) * (wheelNotchDistance / 120.0);
    handleScroll(delta.x(), delta.y(), event->position(), event->modifiers());
    // Reported, not consumed: whatever else handles wheels still sees it.
    event->ignore();
}

bool ERCanvasView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        handleNativeGesture(static_cast<QNativeGestureEvent *>(event));
        return true;
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // Cards and edges show the accent colour: render them afresh.
        m_scene.reset();
        m_tiles.clear();
        update();
    }
    return QWidget::event(event);
}

void ERCanvasView::handleNativeGesture(QNativeGestureEvent *event)
{
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
        m_pinchBegun = false;
        m_pinchMagnification = 1;
        break;
    case Qt::ZoomNativeGesture: {
        const qreal next = m_pinchMagnification * (1 + event->value());
        if (!std::isfinite(next) || next <= 0)
            break;
        m_pinchMagnification = next;
        if (!m_pinchBegun && std::abs(m_pinchMagnification - 1) >= pinchMinimumChange)
            m_pinchBegun = true;
        if (m_pinchBegun) {
            const QSizeF size = m_viewModel->lastViewportSize();
            m_focus = QPointF(size.width() / 2, size.height() / 2);
            m_magnifyDelta = m_pinchMagnification;
            update();
        }
        break;
    }
    case Qt::EndNativeGesture: {
        const bool begun = m_pinchBegun;
        const qreal magnification = m_magnifyDelta;
        m_pinchBegun = false;
        m_pinchMagnification = 1;
        m_magnifyDelta = 1;
        if (begun) {
            const QSizeF size = m_viewModel->lastViewportSize();
            m_viewModel->zoom(magnification, QPointF(size.width() / 2, size.height() / 2));
        }
        update();
        break;
    }
    default:
        break;
    }
    event->accept();
}
