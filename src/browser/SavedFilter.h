#pragma once

#include "browser/FilterConnector.h"
#include "browser/RowFilter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

// A named set of row filters with the connector in force when it was saved.
struct SavedFilter {
    QUuid id = QUuid::createUuid();
    QString name;
    FilterConnector connector = FilterConnector::and_;
    QList<RowFilter> filters;

    QJsonObject toJson() const;
    // Throws JsonDecodeError on any malformed part.
    static SavedFilter fromJson(const QJsonObject &object);

    // The stored form: one compact JSON array of sets.
    static QByteArray encodeList(const QList<SavedFilter> &sets);
    // Throws JsonDecodeError when the text is not such an array or any set
    // in it fails to read.
    static QList<SavedFilter> decodeList(const QByteArray &json);
};
