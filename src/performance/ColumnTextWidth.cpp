#include "performance/ColumnTextWidth.h"

#include <QAbstractItemView>
#include <QFontInfo>
#include <QFontMetrics>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace ColumnTextWidth {

namespace {

// The margins the style leaves on each side of an item's text, and one
// pixel for the fraction that the whole-pixel advance leaves out.
int margins(const QAbstractItemView *view)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return 2 * margin + 1;
}

QFont fontOf(const QAbstractItemView *view, const QModelIndex &index)
{
    const QVariant font = index.data(Qt::FontRole);
    return font.isValid() ? qvariant_cast<QFont>(font) : view->font();
}

// The texts of one font, each kept once.
struct FontTexts {
    QFont font;
    bool digitsAlike = false;
    QSet<QString> texts;

    explicit FontTexts(const QFont &font) : font(font)
    {
        // The font database does not always know a fixed-pitch font for
        // one: a narrow and a wide letter as wide as a digit tell.
        const QFontMetrics metrics(font);
        const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
        if (!QFontInfo(font).fixedPitch()
            && (metrics.horizontalAdvance(QLatin1Char('i')) != zero
                || metrics.horizontalAdvance(QLatin1Char('W')) != zero))
            return;
        digitsAlike = true;
        for (char digit = '1'; digit <= '9'; ++digit)
            digitsAlike = digitsAlike && metrics.horizontalAdvance(QLatin1Char(digit)) == zero;
    }

    void add(QString text)
    {
        if (digitsAlike) {
            for (QChar &c : text) {
                if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
                    c = QLatin1Char('0');
            }
        }
        texts.insert(std::move(text));
    }

    int widest() const
    {
        const QFontMetrics metrics(font);
        int width = 0;
        for (const QString &text : texts)
            width = qMax(width, metrics.horizontalAdvance(text));
        return width;
    }
};

} // namespace

int ofCell(const QAbstractItemView *view, const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    return QFontMetrics(fontOf(view, index)).horizontalAdvance(text) + margins(view);
}

int widest(const QAbstractItemView *view, int column)
{
    const QAbstractItemModel *model = view->model();
    if (!model || model->rowCount() == 0)
        return 0;
    // Rows of one column nearly always share one or two fonts.
    std::vector<FontTexts> fonts;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        const QFont font = fontOf(view, index);
        auto texts = std::find_if(fonts.begin(), fonts.end(), [&font](const FontTexts &t) { return t.font == font; });
        if (texts == fonts.end())
            texts = fonts.emplace(fonts.end(), font);
        texts->add(index.data(Qt::DisplayRole).toString());
    }
    int width = 0;
    for (const FontTexts &texts : fonts)
        width = qMax(width, texts.widest());
    return width + margins(view);
}

} // namespace ColumnTextWidth
