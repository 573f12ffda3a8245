// Recursive-descent parser for the accepted T-SQL subset.
#include <charconv>
#include <cstdlib>

#include "ast.h"
#include "lexer.h"
#include "text_util.h"

namespace labdb::front {

// The key lowercases db and name joined by '_' and leaves the schema out: db "Lab", schema "dbo",
// name "Samples" gives "lab_samples".
std::string ObjectName::key() const {
    return text::lower(db + "_" + name);
}

namespace {

// DepthGuard counts nested selects, expressions, NOT, signs, parentheses and EXISTS; the 65th
// level throws error 191.
constexpr int kMaxDepth = 64;
constexpr int kNestedTooDeeplyNumber = 191;

// Words that end an expression or a table reference and so can never be an alias.
bool is_reserved(const std::string& w) {
    // A bracketed word is never checked against this list, so [order] can still be a name or
    // alias.
    static const char* const words[] = {
        "select", "from",   "where",   "and",    "or",     "not",      "is",       "null",
        "in",     "like",   "between", "union",  "all",    "distinct", "top",      "order",
        "by",     "asc",    "desc",    "as",     "update", "set",      "exec",     "execute",
        "with",   "group",  "having",  "join",   "inner",  "left",     "right",    "outer",
        "on",     "exists", "insert",  "delete", "into",   "values",   "drop",     "create",
        "alter",  "case",   "when",    "then",   "else",   "end",      "default",  "output",
        "out",    "go",     "declare", "begin",  "commit", "rollback", "truncate", "grant",
    };
    for (const char* k : words)
        if (text::iequals(w, k)) return true;
    return false;
}

// Text with no '.', 'e' or 'E' becomes an int64 when it fits. "42" gives int 42 and "3.5" gives
// double 3.5; "99999999999999999999" overflows from_chars and falls through to strtod as the
// double 1e20.
Value number_value(const std::string& t) {
    bool integral = t.find_first_of(".eE") == std::string::npos;
    if (integral) {
        int64_t v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && p == t.data() + t.size()) return Value(v);
    }
    return Value(std::strtod(t.c_str(), nullptr));
}

class Parser {
  public:
    explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

    // Exactly one statement is parsed; an optional ';' may end it, and any further token, such as
    // a second statement, is a syntax error.
    Statement statement() {
        Statement result = parse_statement();
        if (is_op(";")) ++i_;
        if (peek().kind != Tok::End) throw syntax_error_near(peek());
        return result;
    }

  private:
    // Past the end, peek returns the last token; tokenize puts an End token there, so lookahead
    // beyond the input sees End.
    const Token& peek(size_t ahead = 0) const {
        size_t k = i_ + ahead;
        return k < t_.size() ? t_[k] : t_.back();
    }
    // next never moves past the last token, so repeated calls at the end keep returning End
    // instead of running off the vector.
    const Token& next() {
        const Token& t = peek();
        if (i_ < t_.size() - 1) ++i_;
        return t;
    }
    bool is_op(const char* op, size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.kind == Tok::Op && t.text == op;
    }
    // Only plain identifiers match keywords, so a bracketed [select] is never taken as a keyword.
    bool is_kw(const char* kw, size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.kind == Tok::Ident && text::iequals(t.text, kw);
    }
    bool accept_kw(const char* kw) {
        if (!is_kw(kw)) return false;
        ++i_;
        return true;
    }
    bool accept_op(const char* op) {
        if (!is_op(op)) return false;
        ++i_;
        return true;
    }
    void expect_kw(const char* kw) {
        if (!accept_kw(kw)) throw syntax_error_near(peek());
    }
    void expect_op(const char* op) {
        if (!accept_op(op)) throw syntax_error_near(peek());
    }
    // A name: a plain identifier that is not a reserved word, or a bracketed one.
    bool is_name(size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.kind == Tok::QuotedIdent || (t.kind == Tok::Ident && !is_reserved(t.text));
    }
    std::string expect_name() {
        if (!is_name()) throw syntax_error_near(peek());
        return next().text;
    }

    // The destructor gives the level back on every exit, including a throw, so depth_ always
    // counts only the guards still alive.
    struct DepthGuard {
        explicit DepthGuard(int& d) : d_(d) {
            if (++d_ > kMaxDepth)
                throw SyntaxError(kNestedTooDeeplyNumber,
                                  "Some part of your SQL statement is nested too deeply. Rewrite "
                                  "the query or break it up into smaller queries.");
        }
        ~DepthGuard() { --d_; }
        int& d_;
    };

    Statement parse_statement() {
        if (is_kw("select")) return parse_select();
        if (is_kw("update")) return parse_update();
        if (is_kw("exec") || is_kw("execute")) {
            ++i_;
            return parse_exec();
        }
        // A procedure called by its name alone, as the first statement of a batch.
        if (is_name() && is_op(".", 1)) return parse_exec();
        throw syntax_error_near(peek());
    }

    // Exactly three parts, db.schema.name, are required; fewer fail on the expected '.', and a
    // fourth part is rejected at the extra '.'.
    ObjectName parse_object_name() {
        ObjectName o;
        o.pos = peek().pos;
        o.db = expect_name();
        expect_op(".");
        o.schema = expect_name();
        expect_op(".");
        o.name = expect_name();
        if (is_op(".")) throw syntax_error_near(peek());
        return o;
    }

    // ---- exec ----
    ExecStmt parse_exec() {
        ExecStmt e;
        // A procedure named by a variable, as in "exec @p", is not accepted.
        if (peek().kind == Tok::Variable) throw syntax_error_near(peek());
        e.procedure = parse_object_name();
        // A call with no arguments ends at the end of input or at ';'.
        if (peek().kind == Tok::End || is_op(";")) return e;
        bool named_seen = false;
        size_t number = 0;
        do {
            // number is the 1-based position of the argument: in "@a = 1, 2" the second argument
            // breaks the named-only rule and error 119 names parameter 2.
            ++number;
            ExecArg a;
            a.pos = peek().pos;
            if (peek().kind == Tok::Variable && is_op("=", 1)) {
                a.name = next().text.substr(1);
                ++i_;  // '='
                named_seen = true;
            } else if (named_seen) {
                throw SyntaxError(119, "Must pass parameter number " + std::to_string(number) +
                                           " and subsequent parameters as '@name = value'. After "
                                           "the form '@name = value' has been used, all "
                                           "subsequent parameters must be passed in the form "
                                           "'@name = value'.");
            }
            // value_begin and value_end are byte offsets covering the value's text; for "-5" they
            // run from the '-' to the end of the 5, and they come from the tokens consumed by
            // parse_exec_value.
            a.value_begin = peek().pos;
            a.quoted = peek().kind == Tok::String;
            parse_exec_value(a);
            a.value_end = t_[i_ - 1].end;
            // OUTPUT or OUT after a value is rejected, so every argument is input-only.
            if (is_kw("output") || is_kw("out")) throw syntax_error_near(peek());
            e.args.push_back(std::move(a));
        } while (accept_op(","));
        return e;
    }

    void parse_exec_value(ExecArg& a) {
        const Token& t = peek();
        if (t.kind == Tok::String) {
            a.value = Value(next().text);
            return;
        }
        if (t.kind == Tok::Number) {
            a.value = number_value(next().text);
            return;
        }
        // A signed number becomes one literal value here, not a unary expression.
        // "-9223372036854775808" overflows int64 without its sign, so it parses through strtod and
        // ends as a negated double.
        if (t.kind == Tok::Op && (t.text == "-" || t.text == "+") && peek(1).kind == Tok::Number) {
            bool negative = next().text == "-";
            Value v = number_value(next().text);
            if (negative) {
                if (auto* i = std::get_if<int64_t>(&v))
                    *i = -*i;
                else
                    std::get<double>(v) = -std::get<double>(v);
            }
            a.value = v;
            return;
        }
        // NULL and DEFAULT are checked before the reserved-word test because both words are on the
        // reserved list.
        if (t.kind == Tok::Ident) {
            if (text::iequals(t.text, "null")) {
                next();
                a.value = Value();
                return;
            }
            if (text::iequals(t.text, "default")) {
                next();
                a.use_default = true;
                return;
            }
            if (!is_reserved(t.text)) {
                // The server takes a bare word as a text value in a procedure call.
                a.value = Value(next().text);
                return;
            }
        }
        // No variables are ever declared, so any @name argument gets the undeclared-variable error
        // 137.
        if (t.kind == Tok::Variable)
            throw SyntaxError(137, "Must declare the scalar variable \"" + t.text + "\".");
        throw syntax_error_near(t);
    }

    // ---- select ----
    SelectStmt parse_select() {
        DepthGuard g(depth_);
        SelectStmt s;
        s.cores.push_back(parse_core());
        // union_all gets one flag per UNION, so it always holds one fewer entry than cores; each
        // UNION must be followed directly by SELECT.
        while (accept_kw("union")) {
            s.union_all.push_back(accept_kw("all"));
            if (!is_kw("select")) throw syntax_error_near(peek());
            s.cores.push_back(parse_core());
        }
        // ORDER BY is parsed after all the union branches, so it belongs to the whole statement,
        // not to the last core.
        if (accept_kw("order")) {
            expect_kw("by");
            do {
                OrderItem o;
                o.expr = parse_expr();
                if (accept_kw("desc"))
                    o.descending = true;
                else
                    accept_kw("asc");
                s.order_by.push_back(std::move(o));
            } while (accept_op(","));
        }
        return s;
    }

    SelectCore parse_core() {
        SelectCore c;
        expect_kw("select");
        if (accept_kw("distinct"))
            c.distinct = true;
        else
            accept_kw("all");
        // TOP accepts only a number literal, with or without parentheses; an expression or
        // variable there is a syntax error.
        if (accept_kw("top")) {
            bool paren = accept_op("(");
            if (peek().kind != Tok::Number) throw syntax_error_near(peek());
            c.top = literal(number_value(next().text), false, peek().pos);
            if (paren) expect_op(")");
        }
        do {
            c.items.push_back(parse_item());
        } while (accept_op(","));
        // FROM takes a single table reference; a following ',' or JOIN is not consumed here and
        // ends up rejected at the caller's end check.
        if (accept_kw("from")) c.from = parse_table_ref(true);
        if (accept_kw("where")) c.where = parse_expr();
        return c;
    }

    SelectItem parse_item() {
        SelectItem it;
        if (accept_op("*")) {
            it.kind = SelectItem::Kind::Star;
            return it;
        }
        // The three-token lookahead tells "t.*" apart from a qualified column such as "t.col".
        if (is_name() && is_op(".", 1) && is_op("*", 2)) {
            it.kind = SelectItem::Kind::QualifiedStar;
            it.qualifier = next().text;
            i_ += 2;
            return it;
        }
        it.kind = SelectItem::Kind::Expression;
        // alias = expression
        if (is_name() && is_op("=", 1)) {
            it.alias = next().text;
            ++i_;
            it.expr = parse_expr();
            return it;
        }
        it.expr = parse_expr();
        if (accept_kw("as")) {
            if (peek().kind == Tok::String)
                it.alias = next().text;
            else
                it.alias = expect_name();
        } else if (is_name()) {
            it.alias = next().text;
        } else if (peek().kind == Tok::String) {
            it.alias = next().text;
        }
        return it;
    }

    bool accept_hint() {
        // (nolock) or WITH (nolock[, ...])
        size_t save = i_;
        // With WITH, a bad hint list is an error. Without it, the position is restored so that the
        // caller can read the parentheses as function arguments: "lab.dbo.f(1)" fails here because
        // 1 is not a hint, while "t (nolock)" is a hint.
        bool with = accept_kw("with");
        if (!accept_op("(")) {
            i_ = save;
            return false;
        }
        static const char* const hints[] = {
            "nolock",   "readuncommitted", "readcommitted", "rowlock", "updlock",     "holdlock",
            "readpast", "tablock",         "paglock",       "nowait",  "serializable"};
        bool any = false;
        while (true) {
            bool known = false;
            for (const char* h : hints)
                if (is_kw(h)) known = true;
            // Hints are matched as keywords, so a bracketed name is never a hint; the first
            // unknown word stops the list and leads to the restore or error below.
            if (!known) break;
            ++i_;
            any = true;
            if (!accept_op(",")) break;
        }
        if (!any || !accept_op(")")) {
            if (with) throw syntax_error_near(peek());
            i_ = save;
            return false;
        }
        return true;
    }

    TableRef parse_table_ref(bool allow_function) {
        TableRef r;
        r.object = parse_object_name();
        // accept_hint is tried first; only when the parentheses are not a hint list are they read
        // as arguments of a table-valued function, possibly empty.
        if (is_op("(") && !accept_hint()) {
            if (!allow_function) throw syntax_error_near(peek());
            ++i_;  // '('
            r.is_function = true;
            if (!is_op(")")) {
                do {
                    r.args.push_back(parse_expr());
                } while (accept_op(","));
            }
            expect_op(")");
        }
        // The alias may come with or without AS, and a hint may still follow it.
        if (accept_kw("as")) {
            r.alias = expect_name();
        } else if (is_name()) {
            r.alias = next().text;
        }
        accept_hint();
        return r;
    }

    // ---- update ----
    UpdateStmt parse_update() {
        UpdateStmt u;
        expect_kw("update");
        // Only the three-part target and an optional hint are read; UPDATE takes no alias or FROM
        // clause here.
        u.target.object = parse_object_name();
        accept_hint();
        expect_kw("set");
        do {
            std::string col = expect_name();
            // For alias.column only the column name is kept and the qualifier is dropped.
            if (accept_op(".")) col = expect_name();  // alias.column
            expect_op("=");
            u.assignments.emplace_back(col, parse_expr());
        } while (accept_op(","));
        if (accept_kw("where")) u.where = parse_expr();
        return u;
    }

    // ---- expressions ----
    static ExprPtr literal(Value v, bool is_string, size_t pos) {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Literal;
        e->literal = std::move(v);
        e->string_literal = is_string;
        e->pos = pos;
        return e;
    }
    // The node's pos is taken from the left operand, so an error points at where the whole binary
    // expression starts.
    static ExprPtr binary(std::string op, ExprPtr l, ExprPtr r) {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Binary;
        e->op = std::move(op);
        e->pos = l->pos;
        e->args.push_back(std::move(l));
        e->args.push_back(std::move(r));
        return e;
    }

    // Precedence from loosest to tightest: OR, AND, NOT, predicates, + and -, *, / and %, unary
    // signs, then primaries.
    ExprPtr parse_expr() {
        DepthGuard g(depth_);
        return parse_or();
    }

    ExprPtr parse_or() {
        ExprPtr l = parse_and();
        while (accept_kw("or")) l = binary("OR", std::move(l), parse_and());
        return l;
    }
    ExprPtr parse_and() {
        ExprPtr l = parse_not();
        while (accept_kw("and")) l = binary("AND", std::move(l), parse_not());
        return l;
    }
    ExprPtr parse_not() {
        if (is_kw("not")) {
            DepthGuard g(depth_);
            size_t pos = next().pos;
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Unary;
            e->op = "NOT";
            e->pos = pos;
            // The recursion lets NOT NOT x nest, each level taking a depth slot.
            e->args.push_back(parse_not());
            return e;
        }
        return parse_predicate();
    }

    ExprPtr parse_predicate() {
        ExprPtr l = parse_additive();
        static const char* const comparisons[] = {"=",  "<>", "!=", "<", ">",
                                                  "<=", ">=", "!<", "!>"};
        // Only one comparison is taken per predicate, so in "a = b = c" the second '=' is left
        // unread and rejected by a caller. "<=" and friends arrive as single tokens from the
        // lexer, so testing "<" first never splits them.
        for (const char* op : comparisons) {
            if (is_op(op)) {
                ++i_;
                return binary(op, std::move(l), parse_additive());
            }
        }
        if (accept_kw("is")) {
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::IsNull;
            e->pos = l->pos;
            e->negated = accept_kw("not");
            expect_kw("null");
            e->args.push_back(std::move(l));
            return e;
        }
        bool negated = false;
        // The two-token lookahead consumes NOT only before IN, LIKE or BETWEEN; any other NOT is
        // left for the caller.
        if (is_kw("not") && (is_kw("in", 1) || is_kw("like", 1) || is_kw("between", 1))) {
            ++i_;
            negated = true;
        }
        if (accept_kw("in")) {
            auto e = std::make_unique<Expr>();
            e->pos = l->pos;
            e->negated = negated;
            e->args.push_back(std::move(l));
            expect_op("(");
            // Inside IN the parentheses hold either a subquery or a list of one or more
            // expressions; an empty list fails in parse_expr.
            if (is_kw("select")) {
                e->kind = Expr::Kind::InSelect;
                e->select = std::make_unique<SelectStmt>(parse_select());
            } else {
                e->kind = Expr::Kind::InList;
                do {
                    e->args.push_back(parse_expr());
                } while (accept_op(","));
            }
            expect_op(")");
            return e;
        }
        if (accept_kw("like")) {
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Like;
            e->pos = l->pos;
            e->negated = negated;
            e->args.push_back(std::move(l));
            e->args.push_back(parse_additive());
            return e;
        }
        if (accept_kw("between")) {
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Between;
            e->pos = l->pos;
            e->negated = negated;
            e->args.push_back(std::move(l));
            // The bounds are parsed as additive expressions so that the AND between them is not
            // read as logical AND: "x between 1 and 2 and y = 3" gives Between(x, 1, 2) AND (y =
            // 3).
            e->args.push_back(parse_additive());
            expect_kw("and");
            e->args.push_back(parse_additive());
            return e;
        }
        if (negated) throw syntax_error_near(peek());
        return l;
    }

    ExprPtr parse_additive() {
        ExprPtr l = parse_multiplicative();
        while (is_op("+") || is_op("-")) {
            std::string op = next().text;
            l = binary(op, std::move(l), parse_multiplicative());
        }
        return l;
    }
    ExprPtr parse_multiplicative() {
        ExprPtr l = parse_unary();
        while (is_op("*") || is_op("/") || is_op("%")) {
            std::string op = next().text;
            l = binary(op, std::move(l), parse_unary());
        }
        return l;
    }
    ExprPtr parse_unary() {
        // In an expression "-5" becomes a Unary node over the literal 5, unlike in a procedure
        // call, where the sign is folded into the value.
        if (is_op("-") || is_op("+")) {
            DepthGuard g(depth_);
            const Token& t = next();
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Unary;
            e->op = t.text;
            e->pos = t.pos;
            e->args.push_back(parse_unary());
            return e;
        }
        return parse_primary();
    }

    ExprPtr parse_primary() {
        // t refers into t_, which never changes during parsing, so it stays valid after next().
        const Token& t = peek();
        switch (t.kind) {
            case Tok::String: {
                size_t pos = t.pos;
                return literal(Value(next().text), true, pos);
            }
            case Tok::Number: {
                size_t pos = t.pos;
                return literal(number_value(next().text), false, pos);
            }
            case Tok::Variable:
                throw SyntaxError(137, "Must declare the scalar variable \"" + t.text + "\".");
            case Tok::Op:
                if (t.text == "(") {
                    DepthGuard g(depth_);
                    size_t pos = next().pos;
                    if (is_kw("select")) {
                        auto e = std::make_unique<Expr>();
                        e->kind = Expr::Kind::Subquery;
                        e->pos = pos;
                        e->select = std::make_unique<SelectStmt>(parse_select());
                        expect_op(")");
                        return e;
                    }
                    // A parenthesized expression returns the inner node itself, with no wrapper,
                    // so its pos is inside the parentheses.
                    ExprPtr inner = parse_expr();
                    expect_op(")");
                    return inner;
                }
                throw syntax_error_near(t);
            case Tok::Ident:
                if (text::iequals(t.text, "null")) {
                    size_t pos = next().pos;
                    return literal(Value(), false, pos);
                }
                if (text::iequals(t.text, "exists")) {
                    DepthGuard g(depth_);
                    auto e = std::make_unique<Expr>();
                    e->kind = Expr::Kind::Exists;
                    e->pos = next().pos;
                    expect_op("(");
                    if (!is_kw("select")) throw syntax_error_near(peek());
                    e->select = std::make_unique<SelectStmt>(parse_select());
                    expect_op(")");
                    return e;
                }
                // A reserved word that is not NULL or EXISTS cannot start an expression; a
                // bracketed name skips this check.
                if (is_reserved(t.text)) throw syntax_error_near(t);
                [[fallthrough]];
            case Tok::QuotedIdent:
                return parse_name_expr();
            case Tok::End:
                break;
        }
        throw syntax_error_near(t);
    }

    ExprPtr parse_name_expr() {
        size_t pos = peek().pos;
        // Only a plain identifier followed by '(' is a function call, so "[f](1)" reads as the
        // column f and the '(' is left to be rejected later.
        bool bare = peek().kind == Tok::Ident;
        std::string first = next().text;
        auto e = std::make_unique<Expr>();
        e->pos = pos;
        if (bare && is_op("(")) {
            ++i_;
            e->kind = Expr::Kind::Function;
            // Function names are lowercased here, while column names keep their case as written.
            e->name = text::lower(first);
            // count(*) is recorded as star_arg with no arguments; '*' is only taken when ')'
            // follows it.
            if (is_op("*") && is_op(")", 1)) {
                i_ += 2;
                e->star_arg = true;
                return e;
            }
            if (!is_op(")")) {
                do {
                    e->args.push_back(parse_expr());
                } while (accept_op(","));
            }
            expect_op(")");
            return e;
        }
        if (!accept_op(".")) {
            e->kind = Expr::Kind::Column;
            e->name = first;
            return e;
        }
        // Two parts make a qualified column, qualifier.name.
        std::string second = expect_name();
        if (!is_op(".")) {
            e->kind = Expr::Kind::Column;
            e->qualifier = first;
            e->name = second;
            return e;
        }
        ++i_;
        std::string third = expect_name();
        // A three-part name must be followed by '(' and becomes a db.schema.function call, so
        // three-part column references and four-part names are rejected.
        if (!is_op("(")) throw syntax_error_near(peek());
        ++i_;
        e->kind = Expr::Kind::DboFunction;
        e->object.db = first;
        e->object.schema = second;
        e->object.name = third;
        e->object.pos = pos;
        if (!is_op(")")) {
            do {
                e->args.push_back(parse_expr());
            } while (accept_op(","));
        }
        expect_op(")");
        return e;
    }

    std::vector<Token> t_;
    // i_ is the index of the current token and never passes the final End token.
    size_t i_ = 0;
    int depth_ = 0;
};

}  // namespace

// Lexing errors from tokenize propagate as the same SyntaxError type the parser throws.
Statement parse(const std::string& sql) {
    Parser p(tokenize(sql));
    return p.statement();
}

}  // namespace labdb::front
