// The lexer and the recursive-descent parser of the script language.
#include "script.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "printer.h"

namespace tessera {

namespace {

// A host array has one to five dimensions, one bracket level each.
constexpr std::size_t MAX_LEVELS = 5;
// Calls and brackets nest at most this deep: far more than a script needs,
// and it keeps the recursion of the parser, the shape check and the
// evaluation a small part of the stack, even in a sanitized build.
constexpr int MAX_NESTING = 100;

enum class Tok { Name, Number, Text, LParen, RParen, LBracket, RBracket, Comma, Equals, Sign, End, Eof };

struct Token {
    Tok tok;
    SourcePos pos;
    std::string sText;  // a name, a number's digits, a text's content, a sign
};

bool IsNameStart(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsNameChar(char ch) { return IsNameStart(ch) || IsDigit(ch); }

// Splits the source into tokens. A line end ends a statement only outside
// brackets and parentheses, so long array literals may span lines.
class Lexer {
public:
    explicit Lexer(std::string_view sSource) : sSource(sSource) {}

    std::vector<Token> Tokens()
    {
        std::vector<Token> tokens;
        for (;;) {
            SkipBlanks();
            SourcePos start = pos;
            if (nAt >= sSource.size()) {
                tokens.push_back({Tok::Eof, start, ""});
                return tokens;
            }
            char ch = sSource[nAt];
            if (ch == '\n' || ch == ';') {
                Advance();
                if (nDepth == 0 || ch == ';') tokens.push_back({Tok::End, start, std::string(1, ch)});
            } else if (IsNameStart(ch)) {
                tokens.push_back({Tok::Name, start, TakeWhile(IsNameChar)});
            } else if (IsDigit(ch)) {
                tokens.push_back({Tok::Number, start, TakeNumber()});
            } else if (ch == '\'' || ch == '"') {
                tokens.push_back({Tok::Text, start, TakeText()});
            } else {
                tokens.push_back({Punctuation(sSource.substr(nAt), start), start, std::string(1, ch)});
                Advance();
            }
        }
    }

private:
    void Advance()
    {
        if (sSource[nAt++] == '\n') {
            ++pos.nLine;
            pos.nColumn = 1;
        } else {
            ++pos.nColumn;
        }
    }

    // Blanks, carriage returns and comments; line ends are tokens.
    void SkipBlanks()
    {
        while (nAt < sSource.size()) {
            char ch = sSource[nAt];
            if (ch == ' ' || ch == '\t' || ch == '\r') {
                Advance();
            } else if (ch == '#') {
                while (nAt < sSource.size() && sSource[nAt] != '\n') Advance();
            } else {
                break;
            }
        }
    }

    template <typename Pred>
    std::string TakeWhile(Pred pred)
    {
        std::size_t nStart = nAt;
        while (nAt < sSource.size() && pred(sSource[nAt])) Advance();
        return std::string(sSource.substr(nStart, nAt - nStart));
    }

    // Digits, then optionally a fraction and an exponent; the parser decides
    // from the text whether it is an integer or a floating value.
    std::string TakeNumber()
    {
        std::string sNumber = TakeWhile(IsDigit);
        if (At(0) == '.' && IsDigit(At(1))) {
            Advance();
            sNumber += '.' + TakeWhile(IsDigit);
        }
        if ((At(0) == 'e' || At(0) == 'E') &&
            (IsDigit(At(1)) || ((At(1) == '+' || At(1) == '-') && IsDigit(At(2))))) {
            sNumber += 'e';
            Advance();
            if (!IsDigit(At(0))) {
                sNumber += At(0);
                Advance();
            }
            sNumber += TakeWhile(IsDigit);
        }
        if (IsNameChar(At(0))) throw ScriptError(pos, "a number runs into a name");
        return sNumber;
    }

    // A text in either quote; the quote itself is written twice inside.
    // Texts end on their own line. A host's texts end at their first NUL,
    // so a NUL inside one would cut it behind the script's back.
    std::string TakeText()
    {
        SourcePos start = pos;
        char chQuote = sSource[nAt];
        Advance();
        std::string sText;
        for (;;) {
            if (nAt >= sSource.size() || sSource[nAt] == '\n')
                throw ScriptError(start, "the text is not closed on its line");
            char ch = sSource[nAt];
            if (ch == '\0') throw ScriptError(pos, "a text cannot hold a NUL byte");
            Advance();
            if (ch == chQuote) {
                if (At(0) != chQuote) return sText;
                Advance();
            }
            sText += ch;
        }
    }

    // A character that is no token is quoted whole in the message, not as
    // the first byte of its UTF-8 form.
    Tok Punctuation(std::string_view sRest, SourcePos at)
    {
        switch (sRest[0]) {
        case '(': ++nDepth; return Tok::LParen;
        case '[': ++nDepth; return Tok::LBracket;
        case ')': if (nDepth > 0) --nDepth; return Tok::RParen;
        case ']': if (nDepth > 0) --nDepth; return Tok::RBracket;
        case ',': return Tok::Comma;
        case '=': return Tok::Equals;
        case '-': case '+': return Tok::Sign;
        }
        throw ScriptError(at, "unexpected character '" + Shown(sRest.substr(0, std::max<std::size_t>(1, Utf8Length(sRest)))) + "'");
    }

    char At(std::size_t nAhead) const
    {
        return nAt + nAhead < sSource.size() ? sSource[nAt + nAhead] : '\0';
    }

    std::string_view sSource;
    std::size_t nAt = 0;
    SourcePos pos;
    int nDepth = 0;  // open brackets and parentheses
};

// What a token is, for messages.
std::string Describe(const Token &token)
{
    switch (token.tok) {
    case Tok::Name: return "the name '" + Shown(token.sText) + "'";
    case Tok::Number: return "the number " + Shown(token.sText);
    case Tok::Text: return "a text";
    case Tok::End: return token.sText == ";" ? "';'" : "the end of the line";
    case Tok::Eof: return "the end of the script";
    default: return "'" + token.sText + "'";
    }
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens(std::move(tokens)) {}

    std::vector<Statement> Script()
    {
        std::vector<Statement> statements;
        for (;;) {
            while (Peek().tok == Tok::End) ++nAt;
            if (Peek().tok == Tok::Eof) return statements;
            statements.push_back(OneStatement());
            if (Peek().tok != Tok::End && Peek().tok != Tok::Eof)
                throw ScriptError(Peek().pos, "expected the end of the statement, found " + Describe(Peek()));
        }
    }

private:
    const Token &Peek(std::size_t nAhead = 0) const
    {
        std::size_t n = nAt + nAhead;
        return tokens[n < tokens.size() ? n : tokens.size() - 1];
    }
    const Token &Take() { return tokens[nAt < tokens.size() - 1 ? nAt++ : nAt]; }

    Statement OneStatement()
    {
        Statement statement;
        if (Peek().tok == Tok::Name && Peek(1).tok == Tok::Equals) {
            statement.bAssign = true;
            statement.sTarget = Take().sText;
            Take();
        }
        statement.expr = Expression();
        return statement;
    }

    Expr Expression()
    {
        const Token &token = Take();
        Expr expr;
        expr.pos = token.pos;
        switch (token.tok) {
        case Tok::Sign:
            if (Peek().tok != Tok::Number)
                throw ScriptError(token.pos, "a sign goes only before a number");
            return Number(token.pos, token.sText + Take().sText);
        case Tok::Number:
            return Number(token.pos, token.sText);
        case Tok::Text:
            expr.kind = Expr::Kind::Text;
            expr.sText = token.sText;
            return expr;
        case Tok::Name:
            expr.sText = token.sText;
            if (Peek().tok != Tok::LParen) {
                expr.kind = Expr::Kind::Variable;
                return expr;
            }
            expr.kind = Expr::Kind::Call;
            expr.items = Arguments(Take());
            return expr;
        case Tok::LBracket:
            expr.kind = Expr::Kind::Array;
            expr.items = Elements(token);
            if (expr.items.empty()) throw ScriptError(token.pos, "an array needs at least one element");
            // The shape is checked once the outermost list is read.
            if (nBrackets == 0) CheckShape(expr);
            return expr;
        default:
            throw ScriptError(token.pos, "expected a value, found " + Describe(token));
        }
    }

    // A call's arguments. Each starts array literals of its own, so the
    // bracket levels of an enclosing literal do not count inside them.
    std::vector<Expr> Arguments(const Token &open)
    {
        std::size_t nOuterBrackets = std::exchange(nBrackets, 0);
        std::vector<Expr> items = List(open, Tok::RParen, ')');
        nBrackets = nOuterBrackets;
        return items;
    }

    // An array literal's elements, one bracket level deeper. A sixth level
    // is refused at its bracket, before the parser descends into it.
    std::vector<Expr> Elements(const Token &open)
    {
        if (nBrackets == MAX_LEVELS)
            throw ScriptError(open.pos, "an array has at most 5 dimensions (bracket levels)");
        ++nBrackets;
        std::vector<Expr> items = List(open, Tok::RBracket, ']');
        --nBrackets;
        return items;
    }

    // One level of nesting, refused past the limit before anything inside
    // it is read.
    std::vector<Expr> List(const Token &open, Tok close, char chClose)
    {
        if (nNesting == MAX_NESTING)
            throw ScriptError(open.pos, "calls and brackets nest more than " + std::to_string(MAX_NESTING) +
                                            " levels deep");
        ++nNesting;
        std::vector<Expr> items = Items(open, close, chClose);
        --nNesting;
        return items;
    }

    // Comma-separated expressions up to the closing token; an unclosed list
    // is incomplete rather than wrong.
    std::vector<Expr> Items(const Token &open, Tok close, char chClose)
    {
        ScriptError unclosed(open.pos, "'" + open.sText + "' is not closed", true);
        std::vector<Expr> items;
        if (Peek().tok == close) {
            Take();
            return items;
        }
        for (;;) {
            if (Peek().tok == Tok::Eof) throw unclosed;
            items.push_back(Expression());
            const Token &next = Take();
            if (next.tok == close) return items;
            if (next.tok == Tok::Eof) throw unclosed;
            if (next.tok != Tok::Comma)
                throw ScriptError(next.pos, std::string("expected ',' or '") + chClose + "', found " +
                                                Describe(next));
        }
    }

    // An integer when the text has neither fraction nor exponent. Signs are
    // read with the digits, so the most negative integer can be written.
    static Expr Number(SourcePos pos, const std::string &sNumber)
    {
        Expr expr;
        expr.pos = pos;
        const char *lpFirst = sNumber.data() + (sNumber[0] == '+');
        const char *lpLast = sNumber.data() + sNumber.size();
        if (sNumber.find_first_of(".e") == std::string::npos) {
            expr.kind = Expr::Kind::Integer;
            if (std::from_chars(lpFirst, lpLast, expr.lValue).ec != std::errc())
                throw ScriptError(pos, "the integer " + Shown(sNumber) +
                                           " is out of range (-2147483648 to 2147483647)");
        } else {
            expr.kind = Expr::Kind::Floating;
            if (std::from_chars(lpFirst, lpLast, expr.dValue).ec != std::errc())
                throw ScriptError(pos, "the floating value " + Shown(sNumber) + " is out of range");
        }
        return expr;
    }

    // An array literal is rectangular: every list at a level has as many
    // items as the first one there, and is a list exactly when that one is.
    // The parser has refused a sixth bracket level, so dims holds five at most.
    static void CheckShape(const Expr &literal)
    {
        std::vector<std::size_t> dims;
        for (const Expr *lp = &literal; lp->kind == Expr::Kind::Array; lp = &lp->items[0])
            dims.push_back(lp->items.size());
        CheckLevel(literal, 0, dims);
    }

    static void CheckLevel(const Expr &node, std::size_t nLevel, const std::vector<std::size_t> &dims)
    {
        bool bList = node.kind == Expr::Kind::Array;
        if (bList != (nLevel < dims.size()))
            throw ScriptError(node.pos, std::string("the array is not rectangular: ") +
                                            (bList ? "a list" : "a single value") +
                                            " where the first element of this level is " +
                                            (bList ? "a single value" : "a list"));
        if (!bList) return;
        if (node.items.size() != dims[nLevel])
            throw ScriptError(node.pos, "the array is not rectangular: the first list of this level has " +
                                            std::to_string(dims[nLevel]) + " elements, this one " +
                                            std::to_string(node.items.size()));
        for (const Expr &item : node.items) CheckLevel(item, nLevel + 1, dims);
    }

    std::vector<Token> tokens;
    std::size_t nAt = 0;
    int nNesting = 0;           // lists open around the current expression
    std::size_t nBrackets = 0;  // bracket levels of the array literal being read
};

}  // namespace

std::vector<Statement> ParseScript(std::string_view sSource)
{
    return Parser(Lexer(sSource).Tokens()).Script();
}

}  // namespace tessera
