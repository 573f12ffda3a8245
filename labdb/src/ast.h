#pragma once
// Syntax tree of the T-SQL subset the front end accepts: procedure calls (with or without exec),
// select statements (one table or table-valued function per select, union, order by) and
// updates of one table.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "labdb/database.h"

namespace labdb::front {

// <db>.dbo.<name>: the server's three-part name.
struct ObjectName {
    std::string db, schema, name;
    size_t pos = 0;
    std::string display() const { return db + "." + schema + "." + name; }
    // The embedded database keeps object <db>.dbo.<name> as <db>_<name>, in lower case.
    std::string key() const;
};

struct SelectStmt;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum class Kind {
        Literal,      // value
        Column,       // [qualifier.]name
        Unary,        // op: "-", "+", "NOT"
        Binary,       // op: comparison, AND, OR, arithmetic
        IsNull,       // negated: IS NOT NULL
        InList,       // args[0] IN (args[1..])
        InSelect,     // args[0] IN (select)
        Exists,       // EXISTS (select)
        Like,         // args[0] LIKE args[1]
        Between,      // args[0] BETWEEN args[1] AND args[2]
        Function,     // built-in: name (lower case), args; star_arg for count(*)
        DboFunction,  // object, args
        Subquery,     // (select)
    };
    Kind kind = Kind::Literal;
    Value literal;
    bool string_literal = false;
    std::string qualifier, name, op;
    ObjectName object;
    bool negated = false;
    bool star_arg = false;
    std::vector<ExprPtr> args;
    std::unique_ptr<SelectStmt> select;
    size_t pos = 0;
};

struct SelectItem {
    enum class Kind { Star, QualifiedStar, Expression };
    Kind kind = Kind::Star;
    std::string qualifier;
    ExprPtr expr;
    std::optional<std::string> alias;
};

struct TableRef {
    ObjectName object;
    bool is_function = false;
    std::vector<ExprPtr> args;
    std::string alias;  // empty: none given
};

struct SelectCore {
    bool distinct = false;
    ExprPtr top;
    std::vector<SelectItem> items;
    std::optional<TableRef> from;
    ExprPtr where;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct SelectStmt {
    std::vector<SelectCore> cores;
    std::vector<bool> union_all;  // between cores[i] and cores[i+1]
    std::vector<OrderItem> order_by;
};

struct UpdateStmt {
    TableRef target;
    std::vector<std::pair<std::string, ExprPtr>> assignments;
    ExprPtr where;
};

struct ExecArg {
    std::optional<std::string> name;  // without the leading @, as written
    Value value;
    bool use_default = false;  // DEFAULT keyword
    size_t pos = 0;
    // Where the value is written in the statement: [value_begin, value_end) in bytes, and
    // whether it was a quoted string there.
    size_t value_begin = 0, value_end = 0;
    bool quoted = false;
};

struct ExecStmt {
    ObjectName procedure;
    std::vector<ExecArg> args;
};

using Statement = std::variant<SelectStmt, UpdateStmt, ExecStmt>;

// Parses one statement (an optional trailing semicolon allowed). Throws SyntaxError.
Statement parse(const std::string& sql);

}  // namespace labdb::front
