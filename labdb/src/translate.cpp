/*
 * Translates a parsed select or update into one SQLite statement and its bind values. A single
 * Translator walks the tree once, appending text to sql_ and values to binds_ in the same order,
 * so the n-th ? placeholder always matches the n-th bound value. Table and view names are checked
 * against the Catalog. Laboratory functions come from two fixed tables of SQL templates, and
 * built-in function names from a third. Every lookup failure is raised as a StatementError
 * carrying the server's entry number and SQLSTATE. Comparisons, IN and BETWEEN get the collation
 * labdb_ci appended.
 */
#include "translate.h"

#include <map>

#include "schema.h"
#include "statement_error.h"
#include "text_util.h"

namespace labdb::front {

namespace {

// Entry numbers passed to StatementError by the checks below; numbers used only once are written
// where they are thrown.
constexpr int32_t kInvalidObject = 208;
constexpr int32_t kUnknownFunction = 195;
constexpr int32_t kUnknownUserFunction = 4121;
constexpr int32_t kWrongArgumentCount = 174;
constexpr int32_t kUpdateDenied = 229;

// Functions of the laboratory's databases, written as SQLite SQL with {0}, {1} standing for
// the arguments (each emitted as a bound, parenthesised expression).
struct DboFunction {
    // The exact argument count call_template demands; fewer and more give different entry numbers
    // and messages.
    size_t arity;
    // A placeholder is a brace, a single digit and a brace, so ten arguments at most; one argument
    // may appear several times, as {1} does in the count template.
    const char* sql;
};

// labrack.dbo.TBL_TestGroup_Count(lab_code, test_group): outstanding (READY) tests per test
// group of a laboratory, split by whether the sample's weight was entered; test_group null
// means every group.
const std::map<std::string, DboFunction>& table_functions() {
    static const std::map<std::string, DboFunction> f = {
        {"labrack_tbl_testgroup_count",
         {2,
          "SELECT s.LAB_CODE AS LAB_CODE, t.TEST_GROUP AS TEST_GROUP, "
          "CASE WHEN isnumeric(t.WEIGHT) = 1 THEN 1 ELSE 0 END AS isWeighed, "
          "count(DISTINCT t.LAB_ID) AS TEST_COUNT, "
          "count(DISTINCT CASE WHEN t.PRIORITY <> 'NORMAL' THEN t.LAB_ID END) AS PRIORITY_COUNT, "
          "count(DISTINCT r.RACK_ID) AS RACK_COUNT, "
          "min(s.RECEIVED_DATETIME) AS OLDEST_RECEIVED "
          "FROM lab_lab_tracking t JOIN lab_samples s ON s.LAB_ID = t.LAB_ID "
          "LEFT JOIN labrack_rack_positions p ON p.LAB_ID = t.LAB_ID "
          "LEFT JOIN labrack_racks r ON r.RACK_ID = p.RACK_ID AND r.TEST_GROUP = t.TEST_GROUP "
          "WHERE t.STATUS = 'READY' AND s.LAB_CODE = {0} COLLATE labdb_ci "
          "AND ({1} IS NULL OR t.TEST_GROUP = {1} COLLATE labdb_ci) "
          "GROUP BY s.LAB_CODE, t.TEST_GROUP, isWeighed"}},
    };
    return f;
}

// labrack.dbo.get_batchfile_directory(instrument_id, test_group): the folder batch files of an
// instrument go to; a row without instrument serves every instrument of the group.
const std::map<std::string, DboFunction>& scalar_functions() {
    // ORDER BY INSTRUMENT_ID IS NULL sorts a row naming the instrument (0) before the group's
    // catch-all row (1), and LIMIT 1 keeps the first. With rows (GC, null) and (GC, 'I7'), a call
    // for 'I7' returns the second row's folder and a call for 'I9' the first.
    static const std::map<std::string, DboFunction> f = {
        {"labrack_get_batchfile_directory",
         {2,
          "SELECT DIRECTORY FROM labrack_batchfile_location "
          "WHERE TEST_GROUP = {1} COLLATE labdb_ci "
          "AND (INSTRUMENT_ID = {0} COLLATE labdb_ci OR INSTRUMENT_ID IS NULL) "
          "ORDER BY INSTRUMENT_ID IS NULL LIMIT 1"}},
    };
    return f;
}

// sqlite_name is written in place of the server's function name; min_args and max_args bound the
// argument count, both inclusive.
struct Builtin {
    const char* sqlite_name;
    int min_args, max_args;
};

// Looked up with the name exactly as the parser stored it. getdate has no SQLite name because
// expr() writes it as datetime('now','localtime'); len, isnull and substring are renamed, and the
// rest keep their names.
const std::map<std::string, Builtin>& builtins() {
    static const std::map<std::string, Builtin> f = {
        {"charindex", {"charindex", 2, 3}},
        {"isnumeric", {"isnumeric", 1, 1}},
        {"ltrim", {"ltrim", 1, 1}},
        {"rtrim", {"rtrim", 1, 1}},
        {"upper", {"upper", 1, 1}},
        {"lower", {"lower", 1, 1}},
        {"len", {"labdb_len", 1, 1}},
        {"isnull", {"ifnull", 2, 2}},
        {"coalesce", {"coalesce", 2, 32}},
        {"abs", {"abs", 1, 1}},
        {"replace", {"replace", 3, 3}},
        {"substring", {"substr", 3, 3}},
        {"count", {"count", 1, 1}},
        {"max", {"max", 1, 1}},
        {"min", {"min", 1, 1}},
        {"sum", {"sum", 1, 1}},
        {"avg", {"avg", 1, 1}},
        {"getdate", {"", 0, 0}},
    };
    return f;
}

// Called with the operator as written, so !=, !< and !> still get the collation after expr()
// rewrites them.
bool is_comparison(const std::string& op) {
    return op == "=" || op == "<>" || op == "!=" || op == "<" || op == ">" || op == "<=" ||
           op == ">=" || op == "!<" || op == "!>";
}

// Serves one statement. select() or update() appends to sql_ and binds_, and nested selects reuse
// the same buffers, so their binds fall in text order. result() moves both out, leaving the object
// empty.
class Translator {
  public:
    explicit Translator(const Catalog& c) : catalog_(c) {}

    Translated result() { return {std::move(sql_), std::move(binds_)}; }

    // Cores are joined by UNION or UNION ALL, where union_all[i - 1] belongs to the operator
    // before core i; ORDER BY applies to the whole result.
    void select(const SelectStmt& s) {
        // SQLite accepts LIMIT only at the end of a compound select, so with several cores each
        // TOP is pushed into a subquery by core() instead.
        bool wrap_cores = s.cores.size() > 1;
        for (size_t i = 0; i < s.cores.size(); ++i) {
            if (i > 0) sql_ += s.union_all[i - 1] ? " UNION ALL " : " UNION ";
            core(s.cores[i], wrap_cores);
        }
        if (!s.order_by.empty()) {
            sql_ += " ORDER BY ";
            for (size_t i = 0; i < s.order_by.size(); ++i) {
                if (i > 0) sql_ += ", ";
                const Expr& e = *s.order_by[i].expr;
                // Kept as text rather than bound: a bound ? would be an expression, which SQLite
                // does not read as a result column number.
                if (e.kind == Expr::Kind::Literal && std::holds_alternative<int64_t>(e.literal)) {
                    // ORDER BY 2: a result column by its number.
                    sql_ += std::to_string(std::get<int64_t>(e.literal));
                } else {
                    expr(e);
                    sql_ += " COLLATE labdb_ci";
                }
                if (s.order_by[i].descending) sql_ += " DESC";
            }
        }
        // A lone select's TOP becomes a trailing LIMIT. For example, SELECT TOP 5 x FROM t ORDER
        // BY x ends in ORDER BY "x" COLLATE labdb_ci LIMIT ?, with 5 as the last bind.
        if (!wrap_cores && s.cores[0].top) {
            sql_ += " LIMIT ";
            expr(*s.cores[0].top);
        }
    }

    void update(const UpdateStmt& u) {
        const ObjectName& o = u.target.object;
        // The object is checked before the permission, so an unknown name reports an invalid
        // object rather than a denied update.
        std::string key = check_object(o);
        if (!schema::is_updatable(key))
            throw StatementError(kUpdateDenied, "42000",
                                 "The UPDATE permission was denied on the object '" + o.name +
                                     "', database '" + o.db + "', schema '" + o.schema + "'.");
        // The object's own name is the alias, so a WHERE that qualifies columns with it, such as
        // T.X, still resolves against the SQLite table.
        sql_ += "UPDATE " + quote_ident(key) + " AS " + quote_ident(o.name) + " SET ";
        for (size_t i = 0; i < u.assignments.size(); ++i) {
            if (i > 0) sql_ += ", ";
            // Assigned column names are only quoted, not checked here; any assigned literal
            // becomes a bind.
            sql_ += quote_ident(u.assignments[i].first) + " = ";
            expr(*u.assignments[i].second);
        }
        if (u.where) {
            sql_ += " WHERE ";
            expr(*u.where);
        }
    }

  private:
    // Three conditions give the same invalid-object entry: a schema other than dbo (in any case),
    // a database schema::is_known_database does not know, or a key missing from the catalog.
    std::string check_object(const ObjectName& o) {
        std::string db = text::lower(o.db);
        std::string key = o.key();
        if (!text::iequals(o.schema, "dbo") || !schema::is_known_database(db) ||
            !catalog_.objects.count(key))
            throw StatementError(kInvalidObject, "42S02",
                                 "Invalid object name '" + o.display() + "'.");
        return key;
    }

    // With wrap and a TOP, the core becomes SELECT * FROM (SELECT ... LIMIT ?). For example,
    // SELECT TOP 2 a FROM t UNION SELECT b FROM u limits only the first select.
    void core(const SelectCore& c, bool wrap) {
        if (wrap && c.top) sql_ += "SELECT * FROM (";
        sql_ += "SELECT ";
        if (c.distinct) sql_ += "DISTINCT ";
        for (size_t i = 0; i < c.items.size(); ++i) {
            if (i > 0) sql_ += ", ";
            const SelectItem& it = c.items[i];
            switch (it.kind) {
                case SelectItem::Kind::Star:
                    sql_ += "*";
                    break;
                case SelectItem::Kind::QualifiedStar:
                    sql_ += quote_ident(it.qualifier) + ".*";
                    break;
                case SelectItem::Kind::Expression:
                    expr(*it.expr);
                    // An alias is quoted as given; a bare column keeps its own name, and any other
                    // expression gets an empty name.
                    if (it.alias)
                        sql_ += " AS " + quote_ident(*it.alias);
                    else if (it.expr->kind != Expr::Kind::Column)
                        sql_ += " AS \"\"";  // the server's "(No column name)"
                    break;
            }
        }
        if (c.from) {
            sql_ += " FROM ";
            table(*c.from);
        }
        if (c.where) {
            sql_ += " WHERE ";
            expr(*c.where);
        }
        // TOP of a select inside a union limits that select; a lone select's TOP goes after its
        // ORDER BY (see select()).
        if (wrap && c.top) {
            sql_ += " LIMIT ";
            expr(*c.top);
            sql_ += ")";
        }
    }

    // Without an alias the object name serves, so columns qualified by the table's name resolve.
    void table(const TableRef& t) {
        const ObjectName& o = t.object;
        std::string alias = t.alias.empty() ? o.name : t.alias;
        // Table functions must be in dbo and listed in table_functions(); their template, in
        // parentheses, becomes a subquery in FROM.
        if (t.is_function) {
            std::string key = o.key();
            auto it = table_functions().find(key);
            if (!text::iequals(o.schema, "dbo") || it == table_functions().end())
                throw StatementError(kInvalidObject, "42S02",
                                     "Invalid object name '" + o.display() + "'.");
            sql_ += "(";
            call_template(o, it->second, t.args);
            sql_ += ") AS " + quote_ident(alias);
            return;
        }
        std::string key = check_object(o);
        sql_ += quote_ident(key) + " AS " + quote_ident(alias);
    }

    // Copies the template, replacing each placeholder with the translated argument in parentheses.
    // Each appearance translates the argument again, so TBL_TestGroup_Count('L1', NULL) yields
    // three ? and binds 'L1', NULL, NULL in that order.
    void call_template(const ObjectName& o, const DboFunction& f,
                       const std::vector<ExprPtr>& args) {
        // The count must be exact; a shorter list and a longer list give different entry numbers
        // and messages.
        if (args.size() != f.arity)
            throw StatementError(
                args.size() < f.arity ? 313 : 8144, "42000",
                args.size() < f.arity
                    ? "An insufficient number of arguments were supplied for the procedure or "
                      "function " +
                          o.display() + "."
                    : "Procedure or function " + o.name + " has too many arguments specified.");
        std::string tpl = f.sql;
        for (size_t i = 0; i < tpl.size(); ++i) {
            // k is the digit's value, so {0} picks args[0]; the parentheses keep an argument like
            // a + b from binding to the template's operators.
            if (tpl[i] == '{' && i + 2 < tpl.size() && tpl[i + 2] == '}') {
                size_t k = static_cast<size_t>(tpl[i + 1] - '0');
                sql_ += "(";
                expr(*args.at(k));
                sql_ += ")";
                i += 2;
            } else {
                sql_ += tpl[i];
            }
        }
    }

    // Each placeholder is paired with the value at the same index of binds_.
    void bind(const Value& v) {
        sql_ += "?";
        binds_.push_back(v);
    }

    void expr(const Expr& e) {
        switch (e.kind) {
            case Expr::Kind::Literal:
                // Every literal is bound, never written into the SQL text.
                bind(e.literal);
                return;
            case Expr::Kind::Column:
                if (!e.qualifier.empty()) sql_ += quote_ident(e.qualifier) + ".";
                sql_ += quote_ident(e.name);
                return;
            case Expr::Kind::Unary:
                // The result is "(NOT x)" for NOT, and the operator followed directly by the
                // operand otherwise, such as "(-x)".
                sql_ += e.op == "NOT" ? "(NOT " : "(" + e.op;
                expr(*e.args[0]);
                sql_ += ")";
                return;
            case Expr::Kind::Binary: {
                // The server's !=, !< and !> become <>, >= and <=, so a !< b becomes (a >= b
                // COLLATE labdb_ci).
                std::string op = e.op;
                if (op == "!=") op = "<>";
                if (op == "!<") op = ">=";
                if (op == "!>") op = "<=";
                // The server adds texts with "+".
                if (op == "+" && (e.args[0]->string_literal || e.args[1]->string_literal))
                    op = "||";
                sql_ += "(";
                expr(*e.args[0]);
                sql_ += " " + op + " ";
                expr(*e.args[1]);
                // The collation follows the right operand, inside the parentheses, for comparison
                // operators only; arithmetic and AND/OR get none.
                if (is_comparison(e.op)) sql_ += " COLLATE labdb_ci";
                sql_ += ")";
                return;
            }
            case Expr::Kind::IsNull:
                sql_ += "(";
                expr(*e.args[0]);
                sql_ += e.negated ? " IS NOT NULL)" : " IS NULL)";
                return;
            case Expr::Kind::InList:
                sql_ += "(";
                expr(*e.args[0]);
                // The collation sits on the left operand, so every member of the list is compared
                // under labdb_ci.
                sql_ += e.negated ? " COLLATE labdb_ci NOT IN (" : " COLLATE labdb_ci IN (";
                for (size_t i = 1; i < e.args.size(); ++i) {
                    if (i > 1) sql_ += ", ";
                    expr(*e.args[i]);
                }
                sql_ += "))";
                return;
            case Expr::Kind::InSelect:
                sql_ += "(";
                expr(*e.args[0]);
                sql_ += e.negated ? " COLLATE labdb_ci NOT IN (" : " COLLATE labdb_ci IN (";
                select(*e.select);
                sql_ += "))";
                return;
            case Expr::Kind::Exists:
                sql_ += "EXISTS (";
                select(*e.select);
                sql_ += ")";
                return;
            case Expr::Kind::Like:
                sql_ += "(";
                expr(*e.args[0]);
                sql_ += e.negated ? " NOT LIKE " : " LIKE ";
                expr(*e.args[1]);
                sql_ += ")";
                return;
            case Expr::Kind::Between:
                sql_ += "(";
                expr(*e.args[0]);
                sql_ += e.negated ? " COLLATE labdb_ci NOT BETWEEN " : " COLLATE labdb_ci BETWEEN ";
                expr(*e.args[1]);
                sql_ += " AND ";
                expr(*e.args[2]);
                sql_ += ")";
                return;
            case Expr::Kind::Function: {
                auto it = builtins().find(e.name);
                if (it == builtins().end())
                    throw StatementError(
                        kUnknownFunction, "42000",
                        "'" + e.name + "' is not a recognized built-in function name.");
                const Builtin& b = it->second;
                // A star argument is accepted for count only, and any other function with * is a
                // syntax error; count(*) needs no argument check.
                if (e.star_arg) {
                    if (e.name != "count")
                        throw StatementError(102, "42000", "Incorrect syntax near '*'.");
                    sql_ += "count(*)";
                    return;
                }
                int n = static_cast<int>(e.args.size());
                // Both bounds are inclusive; coalesce takes 2 to 32 arguments.
                if (n < b.min_args || n > b.max_args)
                    throw StatementError(kWrongArgumentCount, "42000",
                                         "The " + e.name + " function requires " +
                                             std::to_string(b.min_args) + " argument(s).");
                if (e.name == "getdate") {
                    sql_ += "datetime('now','localtime')";
                    return;
                }
                sql_ += b.sqlite_name;
                sql_ += "(";
                for (size_t i = 0; i < e.args.size(); ++i) {
                    if (i > 0) sql_ += ", ";
                    expr(*e.args[i]);
                }
                sql_ += ")";
                return;
            }
            // Scalar laboratory functions must be in dbo and listed in scalar_functions().
            case Expr::Kind::DboFunction: {
                auto it = scalar_functions().find(e.object.key());
                if (!text::iequals(e.object.schema, "dbo") || it == scalar_functions().end())
                    throw StatementError(kUnknownUserFunction, "42000",
                                         "Cannot find either column \"" + e.object.db +
                                             "\" or the user-defined function or aggregate \"" +
                                             e.object.display() + "\", or the name is ambiguous.");
                // The parenthesised template is a scalar subquery: it gives the first row's value,
                // or NULL when no row matches.
                sql_ += "(";
                call_template(e.object, it->second, e.args);
                sql_ += ")";
                return;
            }
            // A subquery's own binds land in binds_ at its place in the text.
            case Expr::Kind::Subquery:
                sql_ += "(";
                select(*e.select);
                sql_ += ")";
                return;
        }
    }

    const Catalog& catalog_;
    std::string sql_;
    std::vector<Value> binds_;
};

}  // namespace

// Doubles every embedded double quote, so a"b becomes "a""b" and the result is always one
// identifier.
std::string quote_ident(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// A fresh Translator per call, so no text or binds carry over between statements.
Translated translate_select(const SelectStmt& s, const Catalog& catalog) {
    Translator t(catalog);
    t.select(s);
    return t.result();
}

Translated translate_update(const UpdateStmt& u, const Catalog& catalog) {
    Translator t(catalog);
    t.update(u);
    return t.result();
}

}  // namespace labdb::front
