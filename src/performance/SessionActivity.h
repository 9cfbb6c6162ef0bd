#pragma once

#include <QString>

// Where one session stands as the server reports it: its state and when its
// current or most recent statement started (the server's text of the
// instant; empty when NULL).
struct SessionActivity {
    QString state;
    QString queryStart;
};
