#pragma once

#include "database/DatabaseSchema.h"

#include <QUuid>
#include <QWidget>

class ERCanvasView;
class ERDiagramViewModel;
class QAbstractButton;

// The schema diagram of one database: a bar with "Reset Layout" above the
// canvas. Its model is created with it and lives as long as it does. The
// window title it asks for is its windowTitle(): "TarnelSQL — <database>".
class ERDiagramView : public QWidget {
    Q_OBJECT
public:
    ERDiagramView(DatabaseSchema schema, QUuid connectionId, QString databaseName, QWidget *parent = nullptr);

    const DatabaseSchema &schema() const;
    QUuid connectionId() const { return m_connectionId; }
    const QString &databaseName() const { return m_databaseName; }
    ERDiagramViewModel *viewModel() const { return m_viewModel; }
    ERCanvasView *canvas() const { return m_canvas; }
    QAbstractButton *resetLayoutButton() const { return m_resetLayout; }

private:
    QUuid m_connectionId;
    QString m_databaseName;
    ERDiagramViewModel *m_viewModel;
    ERCanvasView *m_canvas;
    QAbstractButton *m_resetLayout;
};
