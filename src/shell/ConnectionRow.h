#pragma once

#include "database/ConnectionConfig.h"

#include <QWidget>

class ElidedLabel;
class QLabel;
class Spinner;
class StatusMark;

// One saved connection in the sidebar: a status mark, the name, the address
// (user@host:port) and a spinner while a connect to it is in progress.
class ConnectionRow : public QWidget
{
    Q_OBJECT
public:
    ConnectionRow(const ConnectionConfig &config, bool isActive, bool isConnecting, QWidget *parent = nullptr);

    void setValues(const ConnectionConfig &config, bool isActive, bool isConnecting);

    const ConnectionConfig &config() const { return m_config; }
    bool isActive() const { return m_isActive; }
    bool isConnecting() const { return m_isConnecting; }

    // "user@host:port", the values inserted as they are.
    static QString addressText(const ConnectionConfig &config);

    ElidedLabel *nameLabel() const { return m_name; }
    ElidedLabel *addressLabel() const { return m_address; }
    Spinner *spinner() const { return m_spinner; }
    QColor markColor() const;

private:
    ConnectionConfig m_config;
    bool m_isActive = false;
    bool m_isConnecting = false;
    StatusMark *m_mark;
    ElidedLabel *m_name;
    ElidedLabel *m_address;
    Spinner *m_spinner;
};
