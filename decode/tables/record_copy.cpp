#include "decode/tables/record_copy.hpp"

bool record_copy::traced_values_seen = false;
