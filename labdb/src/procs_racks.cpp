#include "procedures.h"

namespace labdb::procs {
void add_rack_procedures(std::map<std::string, Procedure>&) {}
}  // namespace labdb::procs
