/*
 * Turns the text of a formula into a tree of FormulaNode. The Lexer cuts off one token at a time,
 * and the Parser holds one unread token in m_token and decides by it alone. Its grammar methods
 * run from the loosest binding, expression(), to the tightest, primary(), each taking its operands
 * from a tighter level. The first error is thrown as EFormulaError with its position; whether
 * functions and fields exist is not checked here. FormulaReferences() uses the Lexer without the
 * Parser, so it also works on formulas that do not parse.
 */
#include "FormulaParser.h"

#include "FormulaError.h"

namespace {

// The text of a quoted token is without its quotes, and that of a reference without its braces.
// The number is set for Number tokens only.
struct Token {
    enum Type { End, Number, Text, Name, FieldRef, Symbol } type = End;
    int position = 0;
    QString text;  // name, symbol, text value, reference body
    double number = 0;
};

class Lexer {
public:
    Lexer(const QString& text, const QString& formulaName) : m_text(text), m_name(formulaName) {}

    Token next() {
        skipSpaceAndComments();
        Token t;
        t.position = int(m_pos);
        // A new token already has the type End, and further calls keep returning it.
        if (m_pos >= m_text.size())
            return t;
        const QChar c = m_text[m_pos];
        // A point starts a number only before a digit: ".5" is a number, a lone "." an unexpected
        // character.
        if (c.isDigit() || (c == u'.' && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit()))
            return number(t);
        if (c == u'\'' || c == u'"')
            return quoted(t, c);
        if (c == u'{')
            return reference(t);
        if (c.isLetter() || c == u'_')
            return name(t);
        // Pairs are tried before single characters; otherwise "<=" would be read as "<" and "=".
        static const QStringList twoChar = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
        const QString two = m_text.mid(m_pos, 2);
        t.type = Token::Symbol;
        if (twoChar.contains(two)) {
            t.text = two;
            m_pos += 2;
            return t;
        }
        if (QStringLiteral("()[],+-*/&=<>").contains(c)) {
            t.text = c;
            ++m_pos;
            return t;
        }
        throw EFormulaError(m_name, m_text, t.position, QStringLiteral("nepričakovan znak '%1'").arg(c));
    }

private:
    // Loops because spaces and comments may alternate. The newline ending a comment is left for
    // the next turn, which skips it as a space. A "//" inside quotes or braces never gets here, as
    // those tokens are read whole.
    void skipSpaceAndComments() {
        while (m_pos < m_text.size()) {
            if (m_text[m_pos].isSpace())
                ++m_pos;
            else if (m_text.mid(m_pos, 2) == QStringLiteral("//"))
                while (m_pos < m_text.size() && m_text[m_pos] != u'\n')
                    ++m_pos;
            else
                break;
        }
    }

    Token number(Token t) {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.'))
            ++m_pos;
        bool ok = false;
        t.text = m_text.mid(start, m_pos - start);
        t.number = t.text.toDouble(&ok);
        if (!ok)
            throw EFormulaError(m_name, m_text, t.position, QStringLiteral("napačno zapisano število"));
        t.type = Token::Number;
        return t;
    }

    Token quoted(Token t, QChar quote) {
        ++m_pos;
        QString value;
        for (;;) {
            if (m_pos >= m_text.size())
                throw EFormulaError(m_name, m_text, t.position, QStringLiteral("besedilo brez zaključnega narekovaja"));
            const QChar c = m_text[m_pos++];
            if (c == quote) {
                // A doubled quote stands for one quote in the text: 'it''s' gives it's. The other
                // kind of quote needs no doubling.
                if (m_pos < m_text.size() && m_text[m_pos] == quote) {
                    value += quote;
                    ++m_pos;
                    continue;
                }
                break;
            }
            value += c;
        }
        t.type = Token::Text;
        t.text = value;
        return t;
    }

    Token reference(Token t) {
        // The reference ends at the first closing brace, so a name cannot contain one.
        const qsizetype close = m_text.indexOf(u'}', m_pos);
        if (close < 0)
            throw EFormulaError(m_name, m_text, t.position, QStringLiteral("sklic brez zaključnega zaklepaja"));
        t.type = Token::FieldRef;
        t.text = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
        m_pos = close + 1;
        if (t.text.isEmpty())
            throw EFormulaError(m_name, m_text, t.position, QStringLiteral("prazen sklic {}"));
        return t;
    }

    Token name(Token t) {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_'))
            ++m_pos;
        t.type = Token::Name;
        t.text = m_text.mid(start, m_pos - start);
        return t;
    }

    // References, not copies: both strings must outlive the lexer, so a temporary must not be
    // passed for either.
    const QString& m_text;
    const QString& m_name;
    qsizetype m_pos = 0;
};

class Parser {
public:
    Parser(const QString& text, const QString& formulaName)
        : m_text(text),
          m_name(formulaName),
          m_lexer(text, formulaName) {
        // Each grammar method expects m_token to be the first unread token and leaves it so. An
        // unreadable first token therefore throws already from the constructor.
        advance();
    }

    FormulaTree parseAll() {
        FormulaTree tree = expression();
        // expression() stops at the first token it cannot use. In "1 2" it returns after 1, and
        // the 2 is reported here.
        if (m_token.type != Token::End)
            fail(m_token.position, QStringLiteral("nepričakovan %1").arg(tokenText()));
        return tree;
    }

private:
    [[noreturn]] void fail(int position, const QString& problem) const {
        throw EFormulaError(m_name, m_text, position, problem);
    }

    QString tokenText() const {
        switch (m_token.type) {
            case Token::End:
                return QStringLiteral("konec formule");
            case Token::Number:
                return QString::number(m_token.number);
            case Token::Text:
                return u'\'' + m_token.text + u'\'';
            case Token::FieldRef:
                return u'{' + m_token.text + u'}';
            default:
                return m_token.text;
        }
    }

    void advance() { m_token = m_lexer.next(); }

    // Keywords have no token type of their own; they are names compared in any letter case where
    // the grammar expects them.
    bool isKeyword(const char* word) const {
        return m_token.type == Token::Name && m_token.text.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char* symbol) const {
        return m_token.type == Token::Symbol && m_token.text == QLatin1StringView(symbol);
    }
    void expectSymbol(const char* symbol) {
        if (!isSymbol(symbol))
            fail(m_token.position,
                 QStringLiteral("pričakovan je '%1', ne %2").arg(QLatin1StringView(symbol), tokenText()));
        advance();
    }
    void expectKeyword(const char* word) {
        if (!isKeyword(word))
            fail(m_token.position,
                 QStringLiteral("pričakovan je '%1', ne %2").arg(QLatin1StringView(word), tokenText()));
        advance();
    }

    static FormulaTree node(FormulaNode::Kind kind, int position) {
        return std::make_unique<FormulaNode>(kind, position);
    }

    // Adds a child; a tree deeper than the evaluator's stack allows is refused.
    void adopt(FormulaNode& parent, FormulaTree child) const {
        // The depth is read when the child is added, so a child must be complete by then. Chains
        // count too: 1+1+1 has depth 3 although its parsing does not recurse deeper, which is why
        // Level alone is not enough. A chain of 401 operands is refused.
        parent.depth = qMax(parent.depth, child->depth + 1);
        if (parent.depth > kMaxDepth)
            fail(parent.position, QStringLiteral("formula je pregloboko gnezdena"));
        parent.children.push_back(std::move(child));
    }

    FormulaTree binary(const QString& op, FormulaTree left, FormulaTree right) const {
        // Takes the position of the left operand, not of the operator, and reads it before left is
        // moved away.
        FormulaTree n = node(FormulaNode::Kind::Binary, left->position);
        n->op = op;
        adopt(*n, std::move(left));
        adopt(*n, std::move(right));
        return n;
    }

    // Entered levels of the grammar, which bounds the parser's own recursion.
    struct Level {
        // Held by expression(), notExpr() and unary(), through which all recursion of the grammar
        // passes. A parenthesis passes all three, so 132 nested pairs use 399 levels and one more
        // pair is refused. When this throws, the destructor does not run and the count stays
        // raised, so the parser must not be used again.
        explicit Level(Parser& p) : parser(p) {
            if (++parser.m_level > kMaxDepth)
                parser.fail(parser.m_token.position, QStringLiteral("formula je pregloboko gnezdena"));
        }
        ~Level() { --parser.m_level; }
        Parser& parser;
    };

    static constexpr int kMaxDepth = 400;
    int m_level = 0;

    FormulaTree expression() {
        const Level level(*this);
        if (!isKeyword("if"))
            return orExpr();
        FormulaTree n = node(FormulaNode::Kind::If, m_token.position);
        advance();
        adopt(*n, expression());
        expectKeyword("then");
        adopt(*n, expression());
        // An else belongs to the nearest if, since the inner expression() takes it first. Without
        // one the node has two children, which readers of the tree must check.
        if (isKeyword("else")) {
            advance();
            adopt(*n, expression());
        }
        return n;
    }

    // The loop groups from the left: "a or b or c" becomes (a or b) or c. Operands come from
    // andExpr(), so "and" binds tighter.
    FormulaTree orExpr() {
        FormulaTree left = andExpr();
        while (isKeyword("or")) {
            advance();
            left = binary(QStringLiteral("or"), std::move(left), andExpr());
        }
        return left;
    }

    FormulaTree andExpr() {
        FormulaTree left = notExpr();
        while (isKeyword("and")) {
            advance();
            left = binary(QStringLiteral("and"), std::move(left), notExpr());
        }
        return left;
    }

    // Looser than a comparison: "not a = b" means not (a = b).
    FormulaTree notExpr() {
        const Level level(*this);
        if (!isKeyword("not"))
            return comparison();
        FormulaTree n = node(FormulaNode::Kind::Unary, m_token.position);
        n->op = QStringLiteral("not");
        advance();
        adopt(*n, notExpr());
        return n;
    }

    FormulaTree comparison() {
        FormulaTree left = concatenation();
        // Symbols are compared whole, so "<" does not match "<=" and the order of the list is
        // free. The return allows one comparison per level; in "a = b = c" the second "=" is left
        // over and reported as unexpected.
        for (const char* op : {"=", "<>", "<", ">", "<=", ">="}) {
            if (isSymbol(op)) {
                advance();
                return binary(QString::fromLatin1(op), std::move(left), concatenation());
            }
        }
        if (!isKeyword("in"))
            return left;
        // Both forms of "in" are placed at the keyword, unlike binary operators, which are placed
        // at their left operand.
        const int position = m_token.position;
        advance();
        if (isSymbol("[")) {
            advance();
            FormulaTree n = node(FormulaNode::Kind::InList, position);
            adopt(*n, std::move(left));
            // An empty list is accepted and leaves the tested value as the only child.
            if (!isSymbol("]")) {
                adopt(*n, expression());
                while (isSymbol(",")) {
                    advance();
                    adopt(*n, expression());
                }
            }
            expectSymbol("]");
            return n;
        }
        FormulaTree n = node(FormulaNode::Kind::InRange, position);
        adopt(*n, std::move(left));
        // The bounds are read below the level of "and", so in "x in 1 to 5 and y" the range ends
        // at 5.
        adopt(*n, concatenation());
        expectKeyword("to");
        adopt(*n, concatenation());
        return n;
    }

    // Binds looser than + and -, so 'a' & 1 + 2 joins 'a' with the sum.
    FormulaTree concatenation() {
        FormulaTree left = additive();
        while (isSymbol("&")) {
            advance();
            left = binary(QStringLiteral("&"), std::move(left), additive());
        }
        return left;
    }

    FormulaTree additive() {
        FormulaTree left = term();
        while (isSymbol("+") || isSymbol("-")) {
            // Copied before advance(), which replaces m_token. Grouping from the left makes 10 - 4
            // - 3 equal 3, not 9.
            const QString op = m_token.text;
            advance();
            left = binary(op, std::move(left), term());
        }
        return left;
    }

    FormulaTree term() {
        FormulaTree left = unary();
        while (isSymbol("*") || isSymbol("/")) {
            const QString op = m_token.text;
            advance();
            left = binary(op, std::move(left), unary());
        }
        return left;
    }

    // Binds tighter than * and /, so -2 * 3 is (-2) * 3. It calls itself, so "--1" is allowed.
    FormulaTree unary() {
        const Level level(*this);
        if (!isSymbol("-"))
            return primary();
        FormulaTree n = node(FormulaNode::Kind::Unary, m_token.position);
        n->op = QStringLiteral("-");
        advance();
        adopt(*n, unary());
        return n;
    }

    // Called while the literal's token is still current: the node takes its position before
    // advance() moves on.
    FormulaTree literal(FormulaValue value) {
        FormulaTree n = node(FormulaNode::Kind::Literal, m_token.position);
        n->value = std::move(value);
        advance();
        return n;
    }

    FormulaTree reference() {
        const QString body = m_token.text;
        FormulaTree n;
        if (body.startsWith(u'@')) {
            n = node(FormulaNode::Kind::Formula, m_token.position);
            n->name = body.mid(1).trimmed();
        } else if (body.startsWith(u'?')) {
            n = node(FormulaNode::Kind::Parameter, m_token.position);
            n->name = body.mid(1).trimmed();
        } else {
            n = node(FormulaNode::Kind::Field, m_token.position);
            // The last point separates the field, so {a.b.c} is field c of table a.b.
            const qsizetype dot = body.lastIndexOf(u'.');
            // Covers a missing point (-1), an empty table (0) and an empty field (a point at the
            // end).
            if (dot <= 0 || dot == body.size() - 1)
                fail(m_token.position, QStringLiteral("polje se piše {tabela.polje}: {%1}").arg(body));
            n->table = body.left(dot).trimmed();
            n->name = body.mid(dot + 1).trimmed();
        }
        advance();
        return n;
    }

    FormulaTree primary() {
        switch (m_token.type) {
            case Token::Number:
                return literal(FormulaValue::numberOf(m_token.text));  // 123456789012345678 as written
            case Token::Text:
                return literal(m_token.text);
            case Token::FieldRef:
                return reference();
            case Token::Symbol:
                // Parentheses get no node; the shape of the tree alone keeps the grouping.
                if (isSymbol("(")) {
                    advance();
                    FormulaTree inner = expression();
                    expectSymbol(")");
                    return inner;
                }
                break;
            case Token::Name: {
                if (isKeyword("true"))
                    return literal(true);
                if (isKeyword("false"))
                    return literal(false);
                // A name without parentheses is a call without arguments, so CurrentDate and
                // CurrentDate() give the same tree.
                FormulaTree call = node(FormulaNode::Kind::Call, m_token.position);
                call->name = m_token.text;
                advance();
                if (isSymbol("(")) {
                    advance();
                    if (!isSymbol(")")) {
                        adopt(*call, expression());
                        while (isSymbol(",")) {
                            advance();
                            adopt(*call, expression());
                        }
                    }
                    expectSymbol(")");
                }
                return call;
            }
            case Token::End:
                break;
        }
        // Reached by the end of the formula and by symbols that cannot start a value.
        fail(m_token.position, QStringLiteral("nepričakovan %1").arg(tokenText()));
    }

    const QString& m_text;
    const QString& m_name;
    Lexer m_lexer;
    Token m_token;
};

}  // namespace

FormulaTree ParseFormula(const QString& text, const QString& formulaName) {
    if (text.trimmed().isEmpty()) {
        // A node and not a null pointer, so callers can read the tree without a test.
        auto empty = std::make_unique<FormulaNode>(FormulaNode::Kind::Literal, 0);
        return empty;  // an empty formula is null
    }
    return Parser(text, formulaName).parseAll();
}

QList<FormulaReference> FormulaReferences(const QString& text) {
    QList<FormulaReference> references;
    const QString unnamed;
    Lexer lexer(text, unnamed);
    // A lexer error ends the search but keeps what was found: "{a.b} + 'x" still gives one
    // reference.
    try {
        // The length is measured in the original text with both braces, because the token's text
        // is trimmed: "{ a.b }" has length 7, its name 3. Braces in quoted texts and comments are
        // not taken for references.
        for (Token t = lexer.next(); t.type != Token::End; t = lexer.next())
            if (t.type == Token::FieldRef)
                references << FormulaReference{t.position, int(text.indexOf(u'}', t.position)) - t.position + 1,
                                               t.text};
    } catch (const EFormulaError&) {
        // the rest cannot be read
    }
    return references;
}
