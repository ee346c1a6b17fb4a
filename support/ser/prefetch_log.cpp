/*
 * Empty bodies for the prefetch event hooks: a call to any of them does nothing and leaves no
 * state behind.
 */
#include "support/ser/prefetch_log.hpp"

void log_pf_ld_issue() {}
void log_pf_L3pf_fin() {}
void log_pf_L1pf_fin() {}
void log_pf_LMQ_alloc() {}
void log_pf_LMQ_dealloc() {}
void log_pf_EMQ_alloc() {}
void log_pf_ERAT_hit() {}
void log_pf_ld_LMQ_alloc() {}
void log_pf_ldmerge_LMQ_alloc() {}
void log_pf_L1pf_LMQ_alloc() {}
void log_pf_L3pf_sent() {}
void log_pf_L1pf_sent() {}
void log_pf_PRQ_alloc() {}
void log_pf_PRQ_confirm() {}
