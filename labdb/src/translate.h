#pragma once
// Turns a parsed select or update into SQLite SQL. Every value of the statement (strings,
// numbers) becomes a bound parameter; names become quoted identifiers after the objects were
// checked against the catalog, so no statement text ever changes what the SQLite SQL does.

#include <set>
#include <string>
#include <vector>

#include "ast.h"

namespace labdb::front {

// The objects statements may read: tables and views of the laboratory's databases.
struct Catalog {
    std::set<std::string> objects;  // lower-case SQLite names (<db>_<name>)
};

struct Translated {
    std::string sql;
    std::vector<Value> binds;
};

Translated translate_select(const SelectStmt& s, const Catalog& catalog);
Translated translate_update(const UpdateStmt& u, const Catalog& catalog);

std::string quote_ident(const std::string& name);

}  // namespace labdb::front
