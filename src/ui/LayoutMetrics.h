#pragma once

#include <QtGlobal>

// Lengths shared by the views, in device-independent pixels.
namespace LayoutMetrics {
inline constexpr qreal barHeight = 38;
inline constexpr qreal barHorizontalPadding = 6;
inline constexpr qreal contentPadding = 16;
inline constexpr qreal smallCornerRadius = 4;
inline constexpr qreal iconButtonSize = 28;
} // namespace LayoutMetrics
