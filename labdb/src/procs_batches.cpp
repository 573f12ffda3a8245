#include "procedures.h"

namespace labdb::procs {
void add_batch_procedures(std::map<std::string, Procedure>&) {}
}  // namespace labdb::procs
