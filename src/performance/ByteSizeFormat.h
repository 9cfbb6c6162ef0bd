#pragma once

#include <QLocale>
#include <QString>

// File sizes in decimal units (1 KB = 1000 bytes): "512 bytes", "12 KB",
// "1.5 MB", "2.25 GB"; whole kilobytes, one decimal for megabytes, two from
// gigabytes up, trailing zero decimals dropped.
namespace ByteSizeFormat {

QString fileSize(qint64 bytes, const QLocale &locale = QLocale());

} // namespace ByteSizeFormat
