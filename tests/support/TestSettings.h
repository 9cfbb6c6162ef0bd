#pragma once

#include <QTemporaryDir>

// Points the application's preferences store (QSettings with the
// application's organisation and name) at a fresh temporary folder for the
// lifetime of this object. Create one per test function that touches
// preferences, or one per test case and call reset() in init().
class TestSettings {
public:
    TestSettings();
    ~TestSettings();
    // Removes every stored preference.
    void reset();

private:
    QTemporaryDir m_dir;
};
