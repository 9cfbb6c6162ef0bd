#pragma once

#include <QWidget>

class AppState;
class DatabasePickerSheet;
class FadingShadowEffect;
class QVariantAnimation;

// The layer above the whole main window while the database picker is shown:
// a black scrim at 45 % and the picker panel, 400 × 520, centred, fading and
// growing in over 0.18 seconds, and out the same way when it leaves.
class PickerOverlay : public QWidget
{
    Q_OBJECT
public:
    PickerOverlay(AppState *state, QWidget *parent);

    DatabasePickerSheet *picker() const { return m_picker; }

    // Shrinks and fades out, taking no input meanwhile, then deletes itself.
    void leave();
    bool isLeaving() const { return m_leaving; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePanel();

    QWidget *m_panel;
    DatabasePickerSheet *m_picker;
    FadingShadowEffect *m_shadow;
    QVariantAnimation *m_appear;
    qreal m_progress = 0;
    bool m_leaving = false;
};
