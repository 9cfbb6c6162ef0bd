/*
 * Parses a JSON document into a tree of Node values and writes it back out, compact or indented,
 * with object keys sorted. Parser walks the text once with a single position, recursing through
 * parseValue into containers, strings, words and numbers, and any syntax error makes the whole
 * parse give nothing. sortMembers then orders the members of every object at every level, and
 * writeNode and writeString print the tree, escaping only the characters that need it. Numbers and
 * literals are copied as the exact text they were read from, so no value is reformatted.
 */
#include "browser/JsonText.h"

#include <QList>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

// One parsed value; only the fields matching kind are filled: members for an object (in document
// order until sortMembers), elements for an array, text for a string or literal.
struct Node {
    enum class Kind { object, array, string, literal }; // literal: number, true, false, null
    Kind kind = Kind::literal;
    QString text; // decoded string, or the literal's exact text
    QList<std::pair<QString, Node>> members;
    QList<Node> elements;
};

// Recursive-descent reader whose only state is m_pos, which every parse method leaves just past
// what it read. It holds a reference to the text, which must outlive it.
class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    // Accepts only an object or an array at the top level, followed by nothing but white space:
    // "[1] x" fails at the final atEnd check, and a bare 1 or "a" is refused before any parsing.
    std::optional<Node> parseDocument()
    {
        skipSpace();
        if (atEnd() || (peek() != u'{' && peek() != u'['))
            return std::nullopt;
        Node root;
        if (!parseValue(root, 0))
            return std::nullopt;
        skipSpace();
        if (!atEnd())
            return std::nullopt;
        return root;
    }

private:
    // Bounds the recursion: the root container is level 1, so 512 nested arrays parse and a 513th
    // opening bracket fails.
    static constexpr int maxDepth = 512;

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Callers check atEnd() first, so this never reads past the text.
    char16_t peek() const { return m_text.at(m_pos).unicode(); }

    // Only the four JSON white-space characters are skipped; any other space character is left to
    // fail as a token.
    void skipSpace()
    {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++m_pos;
        }
    }

    bool parseValue(Node &node, int depth)
    {
        skipSpace();
        if (atEnd())
            return false;
        // The first character picks the reader; anything else, such as '-', a digit or a stray
        // character, goes to parseNumber, which rejects whatever is not a number.
        switch (peek()) {
        case u'{': return parseObject(node, depth + 1);
        case u'[': return parseArray(node, depth + 1);
        case u'"':
            node.kind = Node::Kind::string;
            return parseString(node.text);
        case u't': return parseWord(node, QStringLiteral("true"));
        case u'f': return parseWord(node, QStringLiteral("false"));
        case u'n': return parseWord(node, QStringLiteral("null"));
        default: return parseNumber(node);
        }
    }

    bool parseObject(Node &node, int depth)
    {
        node.kind = Node::Kind::object;
        return parseContainer(u'}', depth, [&] {
            skipSpace();
            if (atEnd() || peek() != u'"')
                return false;
            QString key;
            if (!parseString(key))
                return false;
            skipSpace();
            if (atEnd() || peek() != u':')
                return false;
            ++m_pos;
            Node value;
            // The value keeps the object's depth: only a container's opening bracket raises it.
            if (!parseValue(value, depth))
                return false;
            node.members.append({std::move(key), std::move(value)});
            return true;
        });
    }

    bool parseArray(Node &node, int depth)
    {
        node.kind = Node::Kind::array;
        return parseContainer(u']', depth, [&] {
            Node element;
            if (!parseValue(element, depth))
                return false;
            node.elements.append(std::move(element));
            return true;
        });
    }

    // The brackets and commas of an object or array, from its opening
    // bracket to `close`; `parseItem` reads one member or element.
    template <typename ParseItem>
    bool parseContainer(char16_t close, int depth, ParseItem parseItem)
    {
        if (depth > maxDepth)
            return false;
        // m_pos is on the opening bracket that parseValue already looked at.
        ++m_pos; // opening bracket
        skipSpace();
        // An empty container closes at once; a comma straight after the bracket, or a trailing
        // comma as in "[1,]", reaches parseItem and fails there.
        if (!atEnd() && peek() == close) {
            ++m_pos;
            return true;
        }
        while (true) {
            if (!parseItem())
                return false;
            skipSpace();
            if (atEnd())
                return false;
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == close) {
                ++m_pos;
                return true;
            }
            // Any other character after an item, such as the wrong bracket in "[1}", fails.
            return false;
        }
    }

    static int hexValue(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    bool parseHex4(char16_t &out)
    {
        if (m_pos + 4 > m_text.size())
            return false;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_text.at(m_pos + i).unicode());
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        m_pos += 4;
        // Each escape gives one UTF-16 unit; two escapes naming the halves of a pair simply end up
        // adjacent in the QString.
        out = char16_t(value);
        return true;
    }

    // Decodes a string from its opening quote into out and leaves m_pos past the closing quote.
    // Plain characters are copied as one run at the closing quote or before each escape, and
    // runStart restarts after each escape.
    bool parseString(QString &out)
    {
        ++m_pos; // opening quote
        // Fast path: copy runs without escapes in one go.
        qsizetype runStart = m_pos;
        while (!atEnd()) {
            const char16_t c = peek();
            if (c == u'"') {
                out += QStringView(m_text).mid(runStart, m_pos - runStart);
                ++m_pos;
                return true;
            }
            // A raw control character (below U+0020) inside a string fails the parse.
            if (c < 0x20)
                return false;
            if (c != u'\\') {
                ++m_pos;
                continue;
            }
            out += QStringView(m_text).mid(runStart, m_pos - runStart);
            ++m_pos;
            if (atEnd())
                return false;
            const char16_t escape = peek();
            ++m_pos;
            switch (escape) {
            case u'"': out += QLatin1Char('"'); break;
            case u'\\': out += QLatin1Char('\\'); break;
            case u'/': out += QLatin1Char('/'); break;
            case u'b': out += QLatin1Char('\b'); break;
            case u'f': out += QLatin1Char('\f'); break;
            case u'n': out += QLatin1Char('\n'); break;
            case u'r': out += QLatin1Char('\r'); break;
            case u't': out += QLatin1Char('\t'); break;
            case u'u': {
                char16_t unit;
                if (!parseHex4(unit))
                    return false;
                out += QChar(unit);
                break;
            }
            default: return false;
            }
            runStart = m_pos;
        }
        // The text ended before the closing quote.
        return false;
    }

    // The whole word must be present at m_pos, so "tru" or "nul" fail; mid clips at the end of the
    // text, so a short tail compares unequal instead of reading past it.
    bool parseWord(Node &node, const QString &word)
    {
        if (QStringView(m_text).mid(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        node.kind = Node::Kind::literal;
        node.text = word;
        return true;
    }

    bool digitAt(qsizetype pos) const
    {
        return pos < m_text.size() && m_text.at(pos) >= u'0' && m_text.at(pos) <= u'9';
    }

    // Checks the number's syntax (an optional minus, an integer part without leading zeros, an
    // optional fraction, an optional exponent) and keeps the matched text as it is, so "-0.5e+3"
    // stays "-0.5e+3".
    bool parseNumber(Node &node)
    {
        const qsizetype start = m_pos;
        if (!atEnd() && peek() == u'-')
            ++m_pos;
        if (!digitAt(m_pos))
            return false;
        // A leading 0 ends the integer part: in "012" only "0" is taken, and the "12" after it
        // then fails in the enclosing container.
        if (peek() == u'0') {
            ++m_pos;
        } else {
            while (digitAt(m_pos))
                ++m_pos;
        }
        if (!atEnd() && peek() == u'.') {
            ++m_pos;
            // A fraction needs a digit after the point, and an exponent one after its sign, so
            // "1." and "1e" fail.
            if (!digitAt(m_pos))
                return false;
            while (digitAt(m_pos))
                ++m_pos;
        }
        if (!atEnd() && (peek() == u'e' || peek() == u'E')) {
            ++m_pos;
            if (!atEnd() && (peek() == u'+' || peek() == u'-'))
                ++m_pos;
            if (!digitAt(m_pos))
                return false;
            while (digitAt(m_pos))
                ++m_pos;
        }
        node.kind = Node::Kind::literal;
        node.text = m_text.mid(start, m_pos - start);
        return true;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

// Sorts each object's members by key with QString's operator<, then recurses into every value;
// arrays keep their order but their elements are sorted inside.
void sortMembers(Node &node)
{
    if (node.kind == Node::Kind::object) {
        std::stable_sort(node.members.begin(), node.members.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &member : node.members)
            sortMembers(member.second);
    } else if (node.kind == Node::Kind::array) {
        for (Node &element : node.elements)
            sortMembers(element);
    }
}

// Characters a multi-line text editor takes for the end of a line or a
// paragraph (and so would hand back as a line break): written as escapes,
// a document shown in an editor keeps them inside its strings.
bool breaksEditorLines(char16_t c)
{
    return c == 0x0085 || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// A string escape may name half of a surrogate pair on its own ("\udc00"),
// which json (unlike jsonb) keeps. Such a unit is written back as the same
// escape: as a character it has no UTF-8 form and would not survive the
// trip to the server.
void writeString(QString &out, const QString &text)
{
    // Unescaped characters are skipped over and copied in runs; each character that needs an
    // escape first flushes the run before it.
    out += QLatin1Char('"');
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A high half directly followed by a low half is one character outside the BMP and is
        // copied raw; only a lone half reaches the escapes below.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i; // a whole pair: one character
            continue;
        }
        // Besides the quote, the backslash and control characters, lone surrogate halves and the
        // editor line-break characters are escaped; '/' is written raw even when it was read as
        // "\/".
        if (c >= 0x20 && c != u'"' && c != u'\\' && !QChar::isSurrogate(c) && !breaksEditorLines(c))
            continue;
        out += QStringView(text).mid(runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default: out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')); break;
        }
    }
    // Flushes the run after the last escaped character, or the whole text when nothing was
    // escaped.
    out += QStringView(text).mid(runStart);
    out += QLatin1Char('"');
}

// level is the depth of node and matters only when indented: each member or element starts a new
// line indented (level + 1) * 2 spaces, and the closing bracket goes back to level * 2. After
// sorting, {"b":1,"a":[]} comes out compact as {"a":[],"b":1} and pretty over four lines: "{", "
// \"a\": [],", "  \"b\": 1", "}".
void writeNode(QString &out, const Node &node, bool indented, int level)
{
    const auto newline = [&](int depth) {
        if (!indented)
            return;
        out += QLatin1Char('\n');
        out += QString(depth * 2, QLatin1Char(' '));
    };
    switch (node.kind) {
    case Node::Kind::string: writeString(out, node.text); return;
    case Node::Kind::literal: out += node.text; return;
    case Node::Kind::object:
        // An empty container stays on one line in both modes.
        if (node.members.isEmpty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1Char('{');
        for (qsizetype i = 0; i < node.members.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            newline(level + 1);
            writeString(out, node.members.at(i).first);
            out += indented ? QLatin1String(": ") : QLatin1String(":");
            writeNode(out, node.members.at(i).second, indented, level + 1);
        }
        newline(level);
        out += QLatin1Char('}');
        return;
    case Node::Kind::array:
        if (node.elements.isEmpty()) {
            out += QLatin1String("[]");
            return;
        }
        out += QLatin1Char('[');
        for (qsizetype i = 0; i < node.elements.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            newline(level + 1);
            writeNode(out, node.elements.at(i), indented, level + 1);
        }
        newline(level);
        out += QLatin1Char(']');
        return;
    }
}

// A parse failure gives nothing, never partial output.
std::optional<QString> rewrite(const QString &text, bool indented)
{
    Parser parser(text);
    std::optional<Node> root = parser.parseDocument();
    if (!root)
        return std::nullopt;
    sortMembers(*root);
    QString out;
    // Only a guess at the output size, with half again for indentation; the string still grows
    // past it.
    out.reserve(text.size() + (indented ? text.size() / 2 : 0));
    writeNode(out, *root, indented, 0);
    return out;
}

} // namespace

namespace JsonText {

std::optional<QString> compact(const QString &text)
{
    return rewrite(text, false);
}

std::optional<QString> pretty(const QString &text)
{
    return rewrite(text, true);
}

} // namespace JsonText
