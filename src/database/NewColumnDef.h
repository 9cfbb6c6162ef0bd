#pragma once

#include <QString>
#include <QUuid>

// One column of a table that is to be created.
struct NewColumnDef {
    QUuid id = QUuid::createUuid();
    QString name;
    QString dataType;
    bool isPrimaryKey = false;
    bool isNullable = true;
};
