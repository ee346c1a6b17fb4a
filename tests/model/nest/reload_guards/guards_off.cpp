// The reload-table checks of the L1.5 hit bus and the L2 reload bus, taken
// out: the program links these empty ones ahead of the model's, so a run
// shows what the tables the checks refuse do.
#include "model/nest/l15/l15.hpp"
#include "model/nest/l2/array_side.hpp"

namespace model::l15 {
void check_reload_order(const gps&) {}
}  // namespace model::l15

namespace model::nest {
void refuse_unusable_reload_tables(const gps&) {}
}  // namespace model::nest
