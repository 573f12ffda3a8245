// Fuzz target: any text through the tokenizer, the parser, the translation to SQLite and the
// trace's password masking. Every input must end in a statement or a syntax error; nothing may
// crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ast.h"
#include "lexer.h"
#include "statement_error.h"
#include "trace.h"
#include "translate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string sql(reinterpret_cast<const char*>(data), size);
    labdb::front::Catalog catalog;
    catalog.objects = {"sop_documents", "korvo_view_employees", "lab_lab_tracking",
                       "lab_testgroup_kf", "labrack_instrument_batch_log"};
    try {
        labdb::front::Statement st = labdb::front::parse(sql);
        if (auto* s = std::get_if<labdb::front::SelectStmt>(&st))
            labdb::front::translate_select(*s, catalog);
        if (auto* u = std::get_if<labdb::front::UpdateStmt>(&st))
            labdb::front::translate_update(*u, catalog);
    } catch (const labdb::front::SyntaxError&) {
    } catch (const labdb::StatementError&) {
    }
    std::string masked = labdb::trace::mask_secrets(sql);
    (void)masked;
    return 0;
}
