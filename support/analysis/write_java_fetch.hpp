// Pipeline-viewer milestones for the instructions of one fetch group.
#pragma once

#include "model/meta/vocabulary.hpp"

// With the viewer on, sends milestone 1 (context `trace` + 100, the `id`) for
// the record at ring position `index`, its internal operations, and the
// following instructions of its fetch group up to the group's end or a taken
// branch. Records with id 0 are skipped. Returns 1.
int write_java_fetch(const model::Inst_tag& record, int index, const model::trace_read& reader);
