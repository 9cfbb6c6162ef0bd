#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

// Times what the user waits for through the real window: every event the
// interface thread handles (a stretch of busy time), and every paint of one
// widget, from the start to the end of its paint event.
class FrameClock : public QApplication {
public:
    struct Stretch {
        double start = 0;
        double end = 0;
        bool painted = false; // the watched widget painted within it
    };
    struct Paint {
        double start = 0;
        double end = 0;
        double tag = 0; // what `tagger` said about the widget at the end of the paint
        bool flag = false;
    };

    FrameClock(int &argc, char **argv);

    static double now();
    // Watches the paints of `widget`; `tagger` and `flagger` are asked after each one.
    void watch(QWidget *widget, std::function<double()> tagger, std::function<bool()> flagger);
    void reset();
    // Handles events for `ms`, or until `done` holds (checked between events).
    void runFor(double ms, const std::function<bool()> &done = {});

    const std::vector<Stretch> &stretches() const { return m_stretches; }
    const std::vector<Paint> &paints() const { return m_paints; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    class PaintFilter;

    std::vector<Stretch> m_stretches;
    std::vector<Paint> m_paints;
    QPointer<QWidget> m_widget;
    std::function<double()> m_tagger;
    std::function<bool()> m_flagger;
    int m_depth = 0;
    double m_start = 0;
    bool m_painted = false;
};

// The machine's load averages, as /proc/loadavg prints them.
QString loadAverage();
