#pragma once

#include <QWidget>

class AppState;
class DatabasePickerSheet;
class QVariantAnimation;

// The layer above the whole main window while the database picker is shown:
// a black scrim at 45 % and the picker panel, 400 × 520, centred, fading and
// growing in over 0.18 seconds.
class PickerOverlay : public QWidget
{
    Q_OBJECT
public:
    PickerOverlay(AppState *state, QWidget *parent);

    DatabasePickerSheet *picker() const { return m_picker; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePanel();

    QWidget *m_panel;
    DatabasePickerSheet *m_picker;
    QVariantAnimation *m_appear;
    qreal m_progress = 0;
};
