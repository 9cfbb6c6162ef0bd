/*
 * Builds one diagram window from a schema. The view model is made first, then the canvas that
 * reads it, then a bar whose Reset Layout button runs the model's autoLayout. The bar is stacked
 * above the canvas.
 */
#include "diagram/ERDiagramView.h"

#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramViewModel.h"
#include "ui/ActionBar.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"

#include <QVBoxLayout>

// The model is given m_databaseName, not the moved-from argument; this works because
// m_databaseName is declared, and so initialised, before m_viewModel.
ERDiagramView::ERDiagramView(DatabaseSchema schema, QUuid connectionId, QString databaseName, QWidget *parent)
    : QWidget(parent)
    , m_connectionId(connectionId)
    , m_databaseName(std::move(databaseName))
    , m_viewModel(new ERDiagramViewModel(std::move(schema), connectionId, m_databaseName, this))
    , m_canvas(new ERCanvasView(m_viewModel, this))
{
    setWindowTitle(QStringLiteral("TarnelSQL \u2014 ") + m_databaseName);

    auto *bar = new ActionBar(ActionBar::Separator::bottom, this);
    bar->addStretch();
    m_resetLayout = makeActionIconButton(QStringLiteral("arrow.trianglehead.2.clockwise"), tr("Reset Layout"), bar);
    bar->addWidget(m_resetLayout);
    connect(m_resetLayout, &QAbstractButton::clicked, m_viewModel, &ERDiagramViewModel::autoLayout);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_canvas, 1);
}

const DatabaseSchema &ERDiagramView::schema() const
{
    return m_viewModel->schema();
}
